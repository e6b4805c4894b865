// The program's style (ui/widget_style_unix.cpp) draws the window exactly as the desktop's own style
// does, the menu bar's extension button included once the menus no longer fit, and it loads no
// image-format plugin while the window opens: the extension button's icon is made only when the
// button is first shown.
#include "support/window_fixture.h"
#include "ui/widget_style.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

QToolButton* extensionButton(Form1& w)
{
    return w.mainMenu1->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
}

// The image-format plugins mapped into this process, from its memory map.
QStringList imageFormatPluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no memory map to read)")};
    QStringList loaded;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("/imageformats/");
        if (at >= 0 && !loaded.contains(QString::fromUtf8(line.mid(at))))
            loaded << QString::fromUtf8(line.mid(at));
    }
    return loaded;
}

// The menu bar's extension button of a fresh window in the application's style: whether it had an
// icon before it was first shown, and its icon once the window is narrowed until the button shows
// (the sizes it has, and its picture at each of them).
struct IconShown {
    bool nullBeforeShown = false;
    QList<QSize> sizes;
    QList<QImage> pictures;
};
IconShown extensionIconOfANarrowWindow()
{
    WindowFixture f;
    Form1& w = f.open();
    QApplication::processEvents();
    IconShown shown;
    QToolButton* button = extensionButton(w);
    if (!button || button->isVisible())
        return shown;
    shown.nullBeforeShown = button->icon().isNull();
    w.resize(120, w.height());
    QApplication::processEvents();
    if (!button->isVisible())
        return shown;
    shown.sizes = button->icon().availableSizes();
    for (const QSize& size : shown.sizes)
        shown.pictures << button->icon().pixmap(size).toImage();
    return shown;
}

// The window of a fresh data folder, at its own size or at `width`, as the application's style draws it.
QImage windowAt(int width, bool* extensionShown)
{
    WindowFixture f;
    Form1& w = f.open();
    if (width > 0)
        w.resize(width, w.height());
    QApplication::processEvents();
    *extensionShown = extensionButton(w) && extensionButton(w)->isVisible();
    return w.grab().toImage();
}

} // namespace

class WidgetStyleTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { useDesktopStyle(); }

    // First, while nothing in this process has read an image yet.
    void openingTheWindowLoadsNoImageFormatPlugin()
    {
        QVERIFY2(imageFormatPluginsLoaded().isEmpty(), qPrintable(imageFormatPluginsLoaded().join(u' ')));
        useProgramStyle();
        WindowFixture f;
        Form1& w = f.open();
        QApplication::processEvents();
        QVERIFY(w.isVisible());
        QVERIFY2(imageFormatPluginsLoaded().isEmpty(), qPrintable(imageFormatPluginsLoaded().join(u' ')));
    }

    // Each row grabs the window in the desktop's style and in the program's: the same pixels.
    void windowLooksAsInTheDesktopStyle_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("extensionShown");
        QTest::newRow("its own size: the menus fit") << 0 << false;
        QTest::newRow("narrow: Help goes behind the extension button") << 120 << true;
    }
    void windowLooksAsInTheDesktopStyle()
    {
        QFETCH(int, width);
        QFETCH(bool, extensionShown);
        useDesktopStyle();
        bool shownBefore = false;
        const QImage before = windowAt(width, &shownBefore);
        QCOMPARE(shownBefore, extensionShown);
        useProgramStyle();
        bool shownAfter = false;
        const QImage after = windowAt(width, &shownAfter);
        QCOMPARE(shownAfter, extensionShown);
        QCOMPARE(after.format(), before.format());
        QCOMPARE(after.size(), before.size());
        QVERIFY2(after == before, "the window's pixels differ from the desktop style's");
    }

    // Until the button is shown it has no icon; once shown, the icon the desktop's style gives the
    // same button in the same window, at every size it has.
    void extensionIconIsMadeWhenTheButtonIsFirstShown()
    {
        useDesktopStyle();
        const IconShown expected = extensionIconOfANarrowWindow();
        QVERIFY(!expected.sizes.isEmpty());
        useProgramStyle();
        const IconShown shown = extensionIconOfANarrowWindow();
        QVERIFY(shown.nullBeforeShown);
        QVERIFY(!expected.nullBeforeShown);
        QCOMPARE(shown.sizes, expected.sizes);
        QCOMPARE(shown.pictures, expected.pictures);
    }

private:
    void useDesktopStyle() { QApplication::setStyle(QStyleFactory::create(m_desktopStyle)); }
    void useProgramStyle()
    {
        QStyle* const style = sigil::makeWidgetStyle();
        QVERIFY(style);
        QApplication::setStyle(style);
    }

    // The style Qt chose for this desktop when the tests started, before any was set.
    const QString m_desktopStyle = QApplication::style()->name();
};

QTEST_MAIN(WidgetStyleTest)
#include "test_widget_style_unix.moc"
