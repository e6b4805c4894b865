// Copy buttons, drags out of the boxes and drops into them, offscreen. A real drag between windows
// and programs is driven under Xvfb by the scripts in tests/x11/.
#include "support/window_fixture.h"
#include "text/text_transfer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

const QString kPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");

// The eight boxes with a Copy button and a drag, in the order of their buttons.
const char* const kBoxes[] = {"textBox1", "label1",   "textBox2", "textBox3",
                              "textBox4", "textBox5", "textBox6", "textBox7"};

QWidget* control(Form1& w, const QString& name)
{
    auto* found = w.findChild<QWidget*>(name);
    if (!found)
        qFatal("no control named %s", qPrintable(name));
    return found;
}

QString textOf(QWidget* box)
{
    if (auto* multi = qobject_cast<sigil::MultiLineTextBox*>(box))
        return multi->text();
    if (auto* single = qobject_cast<sigil::TextBox*>(box))
        return single->text();
    if (auto* name = qobject_cast<sigil::NameBox*>(box))
        return name->text();
    qFatal("not a box: %s", qPrintable(box->objectName()));
}

void setTextOf(QWidget* box, const QString& text)
{
    if (auto* multi = qobject_cast<sigil::MultiLineTextBox*>(box))
        multi->setText(text);
    else if (auto* single = qobject_cast<sigil::TextBox*>(box))
        single->setText(text);
    else if (auto* name = qobject_cast<sigil::NameBox*>(box))
        name->setText(text);
}

// Everything a transfer might disturb: the name, the input and the seven digest boxes.
QStringList allBoxes(Form1& w) { return QStringList{w.comboBox1->text(), w.textBox1->text()} + digestBoxes(w); }

QStringList storedRecord(Form1& w, int row)
{
    QStringList cells;
    const sigil::Table* programs = w.defaults.table("programs");
    for (int c = 0; c < 9; ++c)
        cells.append(programs->text(row, c));
    return cells;
}

// The widget that really receives a drag over the box: a scroll area's viewport, a combo box's line edit.
QWidget* dropSite(QWidget* box)
{
    if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
        return multi->viewport();
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->lineEdit();
    return box;
}

std::unique_ptr<QMimeData> textData(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

struct DragOutcome {
    bool entered = false; // the drag shows Copy over the box
    bool dropped = false; // the box took the drop
};

// What Qt sends to a widget when a drag crosses it and is released there. The drop is sent even
// when the enter was refused, to show that the box itself turns it away.
DragOutcome dragOntoSite(QWidget* site, const QMimeData& data,
                         Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    const QPoint at = site->rect().center();
    DragOutcome outcome;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(site, &enter);
    outcome.entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    QDragMoveEvent move(at + QPoint(1, 0), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(site, &move);
    QDropEvent drop(QPointF(at + QPoint(1, 0)), actions, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(site, &drop);
    outcome.dropped = drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    return outcome;
}

DragOutcome dragOnto(QWidget* box, const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    return dragOntoSite(dropSite(box), data, actions);
}

// Closes any menu that pops up while it watches, and counts them: a context menu opened by a test's
// press would otherwise wait for a user who never comes.
class PopupWatch : public QObject {
public:
    PopupWatch() { qApp->installEventFilter(this); }
    ~PopupWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched)) {
            ++shown;
            QMetaObject::invokeMethod(watched, "close", Qt::QueuedConnection);
        }
        return false;
    }
};

bool hasSelection(QWidget* box)
{
    if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
        return multi->textCursor().hasSelection();
    return qobject_cast<QLineEdit*>(box)->hasSelectedText();
}

int caretOf(QWidget* box)
{
    if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
        return multi->textCursor().position();
    return qobject_cast<QLineEdit*>(box)->cursorPosition();
}

// Selects the first two characters, to show that a transfer takes the whole text and not the selection.
void selectStart(QWidget* box)
{
    if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) {
        QTextCursor cursor = multi->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        multi->setTextCursor(cursor);
    } else {
        qobject_cast<QLineEdit*>(box)->setSelection(0, 2);
    }
}

// Files a record as the user does: name, text, OK.
void fileRecord(Form1& w, const QString& name, const QString& text)
{
    w.comboBox1->setText(name);
    w.textBox1->setText(text);
    w.button1->click();
}

} // namespace

class TransfersTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("left on the clipboard before")); }

    void copyPutsTheWholeBoxOnTheClipboard_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed");
        QTest::newRow("input, two lines") << "button8"
                                          << "textBox1"
                                          << "line one\r\nline two\r\n"
                                          << false;
        QTest::newRow("MD5, typed by hand") << "button6"
                                            << "label1"
                                            << "typed by hand" << true;
        QTest::newRow("2x MD5, empty") << "button7"
                                       << "textBox2"
                                       << "" << false;
        QTest::newRow("SHA-1, blanks kept") << "button11"
                                            << "textBox3"
                                            << "  both ends  " << false;
        QTest::newRow("SHA-256, typed by hand") << "button12"
                                                << "textBox4"
                                                << "mine, not stored" << true;
        QTest::newRow("SHA-384, non-ASCII") << "button13"
                                            << "textBox5"
                                            << "café € 日本" << false;
        QTest::newRow("SHA-512, empty") << "button14"
                                        << "textBox6"
                                        << "" << false;
        QTest::newRow("custom, lone LF") << "button15"
                                         << "textBox7"
                                         << "a\nb" << false;
        // Texts that plain text cannot carry: the clipboard still gives them back exactly, and the
        // copy is not reported as failed.
        QTest::newRow("input, lone high surrogate")
            << "button8"
            << "textBox1" << QStringLiteral("a\r\n") + QChar(0xD800) + u'b' << false;
        QTest::newRow("SHA-1, lone low surrogate") << "button11"
                                                   << "textBox3" << QString(QChar(0xDC00)) + u'x' << false;
        QTest::newRow("custom, low surrogate before high")
            << "button15"
            << "textBox7" << QString(QChar(0xDFFF)) + QChar(0xDBFF) << false;
    }
    void copyPutsTheWholeBoxOnTheClipboard()
    {
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, typed);
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("abc"));
        // Every box holds a text of its own, so a button wired to the wrong box shows.
        for (const char* name : kBoxes) {
            QWidget* each = control(w, QString::fromLatin1(name));
            if (each->objectName() != box) {
                setTextOf(each, QString::fromLatin1(name) + QStringLiteral(" holds this"));
            } else if (typed) {
                setTextOf(each, QString());
                typeInto(each, text);
            } else {
                setTextOf(each, text);
            }
        }
        QWidget* source = control(w, box);
        QCOMPARE(textOf(source), text);
        if (!text.isEmpty())
            selectStart(source);
        const QStringList before = allBoxes(w);
        const QStringList record = storedRecord(w, 0);

        qobject_cast<QAbstractButton*>(control(w, button))->click();

        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        QVERIFY(offered);
        const std::optional<QString> exact = sigil::exactTextOf(offered);
        QVERIFY(exact);
        QCOMPARE(*exact, text);
        // Other programs read it as plain text: the text itself, or what UTF-8 can say of it.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(text.toUtf8()));
        QVERIFY(offered->hasFormat(QStringLiteral("text/plain")));
        QCOMPARE(offered->data(kPlainUtf8), text.toUtf8());
        QCOMPARE(allBoxes(w), before);
        QCOMPARE(storedRecord(w, 0), record);
        QCOMPARE(hasSelection(source), !text.isEmpty());
        QVERIFY(f.messages.isEmpty());
    }

    void clipboardHeldElsewhereIsReported()
    {
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("abc"));
        const QStringList before = allBoxes(w);
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Stands in for another program that takes the clipboard back the moment it is written.
        bool taken = false;
        const auto grab = connect(clipboard, &QClipboard::dataChanged, this, [&] {
            if (!taken) {
                taken = true;
                clipboard->setText(QStringLiteral("held elsewhere"));
            }
        });
        w.button6->click();
        disconnect(grab);
        QCOMPARE(f.messages.size(), 1);
        QVERIFY(f.messages.first().contains(QStringLiteral("clipboard")));
        QCOMPARE(clipboard->text(), QStringLiteral("held elsewhere"));
        QCOMPARE(allBoxes(w), before);
        QCOMPARE(w.defaults.table("programs")->rowCount(), 1);
    }

    void exactlyFiveControlsAcceptDrops()
    {
        WindowFixture f;
        Form1& w = f.open();
        QSet<QString> takers;
        const QList<QWidget*> widgets = w.findChildren<QWidget*>();
        for (QWidget* each : widgets) {
            if (!each->acceptDrops())
                continue;
            // Name it after the control of the hash screen it belongs to.
            QWidget* owner = each;
            while (owner->parentWidget() && owner->parentWidget() != w.panel1)
                owner = owner->parentWidget();
            takers.insert(owner->objectName());
        }
        QVERIFY(!w.acceptDrops());
        const QSet<QString> expected{QStringLiteral("comboBox1"), QStringLiteral("textBox1"), QStringLiteral("label1"),
                                     QStringLiteral("textBox2"), QStringLiteral("textBox3")};
        QCOMPARE(takers, expected);
    }

    void dropReplacesTheWholeText_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("utf8Only");
        // A box of the window whose drag is dropped, started by a press on it; none: another program's drag.
        QTest::addColumn<QString>("source");
        QTest::newRow("name box") << "comboBox1"
                                  << "Dropped name" << false << "";
        QTest::newRow("input, line breaks as they come") << "textBox1"
                                                         << "one\r\ntwo\nthree\r\n"
                                                         << false << "";
        QTest::newRow("input, UTF-8 only") << "textBox1"
                                           << "grüße" << true << "";
        QTest::newRow("MD5, blanks kept") << "label1"
                                          << "  spaced out\t" << false << "";
        QTest::newRow("2x MD5") << "textBox2"
                                << "a2x" << false << "";
        QTest::newRow("SHA-1, UTF-8 only") << "textBox3"
                                           << "日本語" << true << "";
        QTest::newRow("SHA-1, empty") << "textBox3"
                                      << "" << false << "";
        // The program's own drags carry the text exactly, also what plain text cannot say.
        QTest::newRow("input, the MD5 box dragged, lone high surrogate")
            << "textBox1" << QStringLiteral("a") + QChar(0xD800) + u'b' << false << "label1";
        QTest::newRow("input, its own text dragged back, lone low surrogate")
            << "textBox1" << QStringLiteral("x\r\n") + QChar(0xDC00) << false << "textBox1";
        QTest::newRow("name box, the input dragged, low surrogate before high")
            << "comboBox1" << QString(QChar(0xDFFF)) + QChar(0xDBFF) << false << "textBox1";
        QTest::newRow("SHA-1, the custom box dragged, lone high surrogate")
            << "textBox3" << QString(QChar(0xDBFF)) << false << "textBox7";
    }
    void dropReplacesTheWholeText()
    {
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(bool, utf8Only);
        QFETCH(QString, source);
        WindowFixture f;
        Form1& w = f.open();
        QWidget* box = control(w, target);
        setTextOf(box, QStringLiteral("was here before"));
        QMimeData foreign;
        const QMimeData* data = &foreign;
        if (!source.isEmpty()) {
            // The offscreen platform has no drag-and-drop: the press starts the window's drag, which
            // returns at once with its data, and that data is then dropped here.
            QWidget* from = control(w, source);
            setTextOf(from, text);
            QTest::mousePress(dropSite(from), Qt::LeftButton, {}, dropSite(from)->rect().center());
            QTest::mouseRelease(dropSite(from), Qt::LeftButton, {}, dropSite(from)->rect().center());
            const QList<QDrag*> drags = from->findChildren<QDrag*>();
            QCOMPARE(drags.size(), 1);
            data = drags.first()->mimeData();
        } else if (utf8Only) {
            foreign.setData(kPlainUtf8, text.toUtf8()); // what a GTK program may offer alone
        } else {
            foreign.setText(text);
        }
        const DragOutcome outcome = dragOnto(box, *data);
        QVERIFY(outcome.entered);
        QVERIFY(outcome.dropped);
        QCOMPARE(textOf(box), text);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void theInputBoxTakesDropsOnItsScrollBar()
    {
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("abc"));
        QScrollBar* bar = w.textBox1->verticalScrollBar();
        QVERIFY(bar->isVisible());

        // Sent to the scroll bar itself.
        const QString dropped = QStringLiteral("dropped on the bar");
        const DragOutcome outcome = dragOntoSite(bar, *textData(dropped));
        QVERIFY(outcome.entered);
        QVERIFY(outcome.dropped);
        QCOMPARE(w.textBox1->text(), dropped);
        QCOMPARE(digestBoxes(w), QStringList(7, QString()));

        // Through the window, which hands a drag to the widget under the pointer that takes drops.
        QWindow* window = w.windowHandle();
        const QPoint at = bar->mapTo(&w, bar->rect().center());
        QCOMPARE(w.childAt(at), bar);
        const auto data = textData(QStringLiteral("through the window"));
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(w.textBox1->text(), QStringLiteral("through the window"));
    }

    void whatIsNotTextIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("kind");
        for (const char* target : {"comboBox1", "textBox1", "label1", "textBox2", "textBox3"}) {
            QTest::addRow("%s, bytes", target) << target << "bytes";
            QTest::addRow("%s, URL list", target) << target << "urls";
            QTest::addRow("%s, move only", target) << target << "move only";
        }
        for (const char* target : {"textBox4", "textBox5", "textBox6", "textBox7"})
            QTest::addRow("%s, text", target) << target << "text";
    }
    void whatIsNotTextIsRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, kind);
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("abc"));
        const QStringList before = allBoxes(w);
        QMimeData data;
        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        if (kind == QLatin1String("bytes")) {
            data.setData(QStringLiteral("application/octet-stream"), QByteArrayLiteral("\x01\x02 not text"));
        } else if (kind == QLatin1String("urls")) {
            data.setUrls({QUrl(QStringLiteral("file:///tmp/some%20file.txt"))});
        } else {
            data.setText(QStringLiteral("Alpha"));
            if (kind == QLatin1String("move only"))
                actions = Qt::MoveAction; // taking it would remove it from the source
        }
        const DragOutcome outcome = dragOnto(control(w, target), data, actions);
        QVERIFY(!outcome.entered);
        QVERIFY(!outcome.dropped);
        QCOMPARE(allBoxes(w), before);
    }

    void effectIsDecidedOnEntry()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.textBox2->setText(QStringLiteral("kept"));
        QWidget* site = dropSite(w.textBox2);
        const QPoint at = site->rect().center();
        QMimeData data;
        data.setData(QStringLiteral("application/octet-stream"), QByteArrayLiteral("bytes"));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(site, &enter);
        QVERIFY(!enter.isAccepted());
        // Text that turns up while the drag stays over the box does not open it.
        data.setText(QStringLiteral("late text"));
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(site, &move);
        QVERIFY(!move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(site, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(w.textBox2->text(), QStringLiteral("kept"));
    }

    void nameDroppedOnTheNameBoxBringsBackItsRecord()
    {
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("abc"));
        fileRecord(w, QStringLiteral("Beta"), QStringLiteral("xyz"));
        const QStringList beta = storedRecord(w, 1);
        w.button5->click();
        QCOMPARE(w.textBox1->text(), QString());

        QVERIFY(dragOnto(w.comboBox1, *textData(QStringLiteral("Beta"))).dropped);
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Beta"));
        QCOMPARE(w.textBox1->text(), QStringLiteral("xyz"));
        QCOMPARE(digestBoxes(w), beta.mid(2));

        // A name no record has, while records are stored, leaves the input box empty.
        QVERIFY(dragOnto(w.comboBox1, *textData(QStringLiteral("Nobody"))).dropped);
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Nobody"));
        QCOMPARE(w.textBox1->text(), QString());
        QCOMPARE(digestBoxes(w), QStringList(7, QString()));
        QCOMPARE(w.defaults.table("programs")->rowCount(), 2);
    }

    void dropOnTheInputEmptiesTheDigests()
    {
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("abc"));
        const QString dropped = QStringLiteral("first\r\nsecond");
        QVERIFY(dragOnto(w.textBox1, *textData(dropped)).dropped);
        QCOMPARE(w.textBox1->text(), dropped);
        QCOMPARE(digestBoxes(w), QStringList(7, QString()));
        QCOMPARE(w.comboBox1->text(), QStringLiteral("Alpha"));
        // OK digests the dropped text as it stands.
        w.button1->click();
        QCOMPARE(w.label1->text(), Form1::getMd5Hash(dropped));
        // The same text dropped again is no change: the digests stay.
        const QStringList filled = digestBoxes(w);
        QVERIFY(dragOnto(w.textBox1, *textData(dropped)).dropped);
        QCOMPARE(digestBoxes(w), filled);
    }

    void dropOnADigestBoxChangesNothingElse_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("column"); // of the record
        QTest::newRow("MD5") << "label1" << 2;
        QTest::newRow("2x MD5") << "textBox2" << 3;
        QTest::newRow("SHA-1") << "textBox3" << 4;
    }
    void dropOnADigestBoxChangesNothingElse()
    {
        QFETCH(QString, target);
        QFETCH(int, column);
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("abc"));
        const QStringList before = allBoxes(w);
        const QStringList record = storedRecord(w, 0);
        QWidget* box = control(w, target);

        QVERIFY(dragOnto(box, *textData(QStringLiteral("dropped digest"))).dropped);
        QStringList expected = before;
        expected[column] = QStringLiteral("dropped digest"); // allBoxes has the name first, then the input
        QCOMPARE(allBoxes(w), expected);
        QCOMPARE(storedRecord(w, 0), record);
        // OK refills the box before filing, so the dropped text is never stored.
        w.button1->click();
        QCOMPARE(allBoxes(w), before);
        QCOMPARE(storedRecord(w, 0), record);
    }

    void pressDragsTheWholeTextAndLeavesTheBoxAlone_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("input, left") << "textBox1" << Qt::LeftButton << false;
        QTest::newRow("MD5, left") << "label1" << Qt::LeftButton << false;
        QTest::newRow("MD5, double click") << "label1" << Qt::LeftButton << true;
        QTest::newRow("2x MD5, middle") << "textBox2" << Qt::MiddleButton << false;
        QTest::newRow("SHA-1, right") << "textBox3" << Qt::RightButton << false;
        QTest::newRow("SHA-256, right") << "textBox4" << Qt::RightButton << false;
        QTest::newRow("SHA-384, double click") << "textBox5" << Qt::LeftButton << true;
        QTest::newRow("SHA-512, middle") << "textBox6" << Qt::MiddleButton << false;
        QTest::newRow("custom, left") << "textBox7" << Qt::LeftButton << false;
    }
    void pressDragsTheWholeTextAndLeavesTheBoxAlone()
    {
        QFETCH(QString, box);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, doubleClick);
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("two words\r\nand a line"));
        QWidget* source = control(w, box);
        QWidget* site = dropSite(source);
        const QString whole = textOf(source);
        const QStringList before = allBoxes(w);
        const int caret = caretOf(source);
        PopupWatch popups;

        // The offscreen platform has no drag-and-drop: QDrag::exec returns at once with no drop,
        // and the press handler returns with it. The drag object stays until deferred deletion.
        const QPoint inText(site->width() / 3, site->height() / 2);
        QTest::mousePress(site, button, {}, inText);
        QTest::mouseMove(site, inText + QPoint(60, 0));
        QTest::mouseRelease(site, button, {}, inText + QPoint(60, 0));
        if (doubleClick) {
            // The second press of a double click reaches a widget twice, as a press and then as a
            // double click; by then the press has dragged and the button is up again.
            QTest::mousePress(site, button, {}, inText);
            QTest::mouseDClick(site, button, {}, inText);
            QTest::mouseRelease(site, button, {}, inText);
        }
        if (button == Qt::RightButton) {
            // What the window system sends after a right-button press on Linux.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, inText, site->mapToGlobal(inText));
            QApplication::sendEvent(site, &menu);
        }

        const QList<QDrag*> drags = source->findChildren<QDrag*>();
        QCOMPARE(drags.size(), doubleClick ? 2 : 1);
        for (const QDrag* drag : drags) {
            QCOMPARE(drag->mimeData()->text(), whole);
            QCOMPARE(drag->mimeData()->data(kPlainUtf8), whole.toUtf8());
            QCOMPARE(drag->supportedActions(), Qt::DropActions(Qt::CopyAction));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(source->findChildren<QDrag*>().isEmpty());

        QVERIFY(!hasSelection(source));
        QCOMPARE(caretOf(source), caret);
        QCOMPARE(allBoxes(w), before);
        QCOMPARE(popups.shown, 0);
    }

    // The menu key (or Shift+F10) asks a box for its menu from the keyboard: unlike the right
    // button, which drags, it opens the toolkit's edit menu on the input box and every digest box.
    void menuKeyOpensTheEditMenu_data()
    {
        QTest::addColumn<QString>("box");
        for (const char* box : kBoxes)
            QTest::newRow(box) << QString::fromLatin1(box);
    }
    void menuKeyOpensTheEditMenu()
    {
        QFETCH(QString, box);
        WindowFixture f;
        Form1& w = f.open();
        fileRecord(w, QStringLiteral("Alpha"), QStringLiteral("some text"));
        QWidget* source = control(w, box);
        QWidget* site = dropSite(source);
        const QStringList before = allBoxes(w);
        PopupWatch popups;
        source->setFocus();
        // What the toolkit sends the focused widget for the menu key.
        const QPoint caret = site->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, caret, site->mapToGlobal(caret));
        QApplication::sendEvent(site, &menu);
        QTRY_COMPARE(popups.shown, 1);
        QVERIFY(source->findChildren<QDrag*>().isEmpty());
        QCOMPARE(allBoxes(w), before);
    }

    void keyboardEditingStaysTheToolkits()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.textBox1->setText(QStringLiteral("abc"));
        w.textBox1->setFocus();
        QTest::keyClick(w.textBox1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.textBox1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
        QTest::keyClick(w.textBox1, Qt::Key_End);
        QTest::keyClick(w.textBox1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.textBox1->text(), QStringLiteral("abcabc"));
        // A digest box pastes the same way, and Shift with the arrows still selects.
        w.textBox3->setFocus();
        QTest::keyClick(w.textBox3, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.textBox3->text(), QStringLiteral("abc"));
        QTest::keyClick(w.textBox3, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(w.textBox3->selectedText(), QStringLiteral("c"));
    }
};

QTEST_MAIN(TransfersTest)
#include "test_transfers.moc"
