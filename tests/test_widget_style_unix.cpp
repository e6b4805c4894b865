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

    // Until the button is shown it has no icon; once shown, the desktop style's own, at every size.
    void extensionIconIsMadeWhenTheButtonIsFirstShown()
    {
        useProgramStyle();
        WindowFixture f;
        Form1& w = f.open();
        QApplication::processEvents();
        QToolButton* button = extensionButton(w);
        QVERIFY(button);
        QVERIFY(!button->isVisible());
        QVERIFY(button->icon().isNull());
        w.resize(120, w.height());
        QApplication::processEvents();
        QVERIFY(button->isVisible());
        QVERIFY(!button->icon().isNull());
        const std::unique_ptr<QStyle> desktop(QStyleFactory::create(m_desktopStyle));
        const QIcon expected = desktop->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, w.mainMenu1);
        QVERIFY(!expected.availableSizes().isEmpty());
        QCOMPARE(button->icon().availableSizes(), expected.availableSizes());
        for (const QSize& size : expected.availableSizes())
            QCOMPARE(button->icon().pixmap(size).toImage(), expected.pixmap(size).toImage());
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
