// Whether a press is already let go when the program handles it: what waits behind it in Qt's queue
// of window-system events, as a program that was busy when the user clicked finds it.
#include "ui/late_press.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

namespace {

// What the system sent after the press, in order.
enum class Behind { Release, MoveHeld, MoveLetGo, OtherPress, Key, Expose };

// Each row names the pressed button, the events queued behind its press and the expected verdict.
// The press itself is not queued: pressLetGo() is handed only the button and has to draw the rest
// from Qt's window-system queue, so the events must still be waiting there when it is called.
class LatePressTest : public QObject {
    Q_OBJECT

    QWindow m_window;

    // Queues one event the way a platform does when it reads it: handled later, in order.
    void queue(Behind what, Qt::MouseButton pressed)
    {
        using Delivery = QWindowSystemInterface::AsynchronousDelivery;
        const QPointF at(20, 20);
        // The button not under test, right for a left press and left for a right one, so that
        // OtherPress is a different button in either case.
        const Qt::MouseButton other = pressed == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
        switch (what) {
        case Behind::Release:
            // The first button argument is what is still down after the event, the second is the
            // one that changed: a release leaves nothing down.
            QWindowSystemInterface::handleMouseEvent<Delivery>(&m_window, at, at, Qt::NoButton, pressed,
                                                               QEvent::MouseButtonRelease);
            break;
        case Behind::MoveHeld:
            QWindowSystemInterface::handleMouseEvent<Delivery>(&m_window, at + QPointF(3, 0), at, pressed, Qt::NoButton,
                                                               QEvent::MouseMove);
            break;
        case Behind::MoveLetGo:
            // No button is held and none changed: the move by itself tells that the press has
            // ended, though no release is queued.
            QWindowSystemInterface::handleMouseEvent<Delivery>(&m_window, at + QPointF(3, 0), at, Qt::NoButton,
                                                               Qt::NoButton, QEvent::MouseMove);
            break;
        case Behind::OtherPress:
            // The state still includes the pressed button, so this row's verdict of true rests on
            // the second press arriving, not on the first button being reported up.
            QWindowSystemInterface::handleMouseEvent<Delivery>(&m_window, at, at, pressed | other, other,
                                                               QEvent::MouseButtonPress);
            break;
        case Behind::Key:
            QWindowSystemInterface::handleKeyEvent<Delivery>(&m_window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier,
                                                             QStringLiteral("a"));
            break;
        case Behind::Expose:
            QWindowSystemInterface::handleExposeEvent<Delivery>(&m_window, QRegion(0, 0, 40, 40));
            break;
        }
    }

private slots:
    void initTestCase()
    {
        m_window.resize(40, 40);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Nothing from one row stays queued for the next.
    void init() { QWindowSystemInterface::flushWindowSystemEvents(); }
    void cleanup() { QWindowSystemInterface::flushWindowSystemEvents(); }

    void pressIsLetGoWhenItsEndWaits_data()
    {
        QTest::addColumn<Qt::MouseButton>("pressed");
        QTest::addColumn<QList<Behind>>("behind");
        QTest::addColumn<bool>("letGo");
        const auto left = Qt::LeftButton;
        const auto right = Qt::RightButton;
        // Without any sign of an end, the press counts as still held.
        QTest::newRow("nothing waits") << left << QList<Behind>{} << false;
        QTest::newRow("its release waits") << left << QList<Behind>{Behind::Release} << true;
        QTest::newRow("its release waits, right button") << right << QList<Behind>{Behind::Release} << true;
        QTest::newRow("a move with it held: a drag going on") << left << QList<Behind>{Behind::MoveHeld} << false;
        QTest::newRow("a move with it held, right button") << right << QList<Behind>{Behind::MoveHeld} << false;
        QTest::newRow("a move with no button held") << left << QList<Behind>{Behind::MoveLetGo} << true;
        QTest::newRow("another button's press") << left << QList<Behind>{Behind::OtherPress} << true;
        QTest::newRow("keys typed while it is held") << left << QList<Behind>{Behind::Key, Behind::Key} << false;
        // Here and in the next row the release is second in the queue, so a look at the first
        // waiting event alone would give the wrong answer.
        QTest::newRow("keys, then its release") << left << QList<Behind>{Behind::Key, Behind::Release} << true;
        QTest::newRow("a repaint, then its release") << left << QList<Behind>{Behind::Expose, Behind::Release} << true;
        QTest::newRow("a repaint alone") << left << QList<Behind>{Behind::Expose} << false;
    }
    void pressIsLetGoWhenItsEndWaits()
    {
        QFETCH(Qt::MouseButton, pressed);
        QFETCH(QList<Behind>, behind);
        QFETCH(bool, letGo);
        // No event loop may run between the queueing and the check, since it would deliver the
        // events and empty the queue. A left press with Key and Release behind it leaves two
        // events waiting, and the second makes the answer true.
        for (Behind what : behind)
            queue(what, pressed);
        QCOMPARE(sigil::pressLetGo(pressed), letGo);
    }
};

} // namespace

QTEST_MAIN(LatePressTest)
#include "test_late_press_unix.moc"
