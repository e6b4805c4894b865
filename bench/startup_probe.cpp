// The program itself, started from its own entry function, and closed as soon as its window is up.
// Its exit status says whether the run did what the measurement assumes (probe_status.h): no
// message shown, and, when SIGIL_PROBE_RECORDS gives a number, that many records in the window once
// it is up.
#include "app/form1.h"
#include "bench/close_on_start.h"
#include "bench/probe_status.h"
#include "store/schema.h"

#include <QApplication>

#include <cstdio>

namespace {

using sigil::bench::ProbeStatus;

ProbeStatus& outcome()
{
    static ProbeStatus status = ProbeStatus::Ok;
    return status;
}

void fail(ProbeStatus why)
{
    if (outcome() == ProbeStatus::Ok)
        outcome() = why;
}

void checkRecords()
{
    bool given = false;
    const int expected = qEnvironmentVariableIntValue("SIGIL_PROBE_RECORDS", &given);
    if (!given)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (const Form1* window = qobject_cast<const Form1*>(w)) {
            const sigil::Table* programs = window->defaults.table(sigil::kProgramsTable);
            if (programs && programs->rowCount() == expected)
                return;
        }
    }
    fail(ProbeStatus::RecordsMissing);
}

} // namespace

SIGIL_CLOSE_ON_START_CHECKING(checkRecords)

int main(int, char**)
{
    // A dialog would wait for an answer that never comes; the message is noted and the run fails.
    Form1::setMessageHandler([](const Form1::Message& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        fail(ProbeStatus::MessageShown);
        return QMessageBox::Cancel;
    });
    const int status = WinMain(nullptr, nullptr, nullptr, 0);
    return outcome() != ProbeStatus::Ok ? int(outcome()) : status;
}
