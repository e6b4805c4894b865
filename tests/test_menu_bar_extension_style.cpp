// The program's style (ui/menu_bar_extension_style.h) draws the window exactly as the platform's
// style does, the menu bar's extension button included once the menus no longer fit; the button's
// icon is made only when the button is first shown.
#include "app/platform.h"
#include "support/window_fixture.h"
#include "ui/menu_bar_extension_style.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

namespace {

QToolButton* extensionButton(Form1& w)
{
    return w.mainMenu1->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
}

// The window of a fresh data folder, at its own size or at `width`, as the application's style draws it.
QImage windowAt(int width, bool* extensionShown = nullptr)
{
    WindowFixture f;
    Form1& w = f.open();
    if (width > 0)
        w.resize(width, w.height());
    QApplication::processEvents();
    if (extensionShown)
        *extensionShown = extensionButton(w) && extensionButton(w)->isVisible();
    return w.grab().toImage();
}

} // namespace

class MenuBarExtensionStyleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_platformStyle = sigil::platform::widgetStyle(); }

    void cleanup() { usePlatformStyle(); }

    // Each row grabs the window in the platform's style and in the program's: the same pixels.
    void windowLooksAsInThePlatformStyle_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("extensionShown");
        QTest::newRow("its own size: the menus fit") << 0 << false;
        QTest::newRow("narrow: Help goes behind the extension button") << 120 << true;
    }
    void windowLooksAsInThePlatformStyle()
    {
        QFETCH(int, width);
        QFETCH(bool, extensionShown);
        usePlatformStyle();
        bool shownBefore = false;
        const QImage before = windowAt(width, &shownBefore);
        QCOMPARE(shownBefore, extensionShown);
        useProgramStyle();
        bool shownAfter = false;
        const QImage after = windowAt(width, &shownAfter);
        QCOMPARE(shownAfter, extensionShown);
        QCOMPARE(after.format(), before.format());
        QCOMPARE(after.size(), before.size());
        QVERIFY2(after == before, "the window's pixels differ from the platform style's");
    }

    // Until the button is shown it has no icon; once shown, the platform style's own.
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
        const std::unique_ptr<QStyle> platform(createPlatformStyle());
        const QIcon expected =
            platform->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, w.mainMenu1);
        QCOMPARE(button->icon().availableSizes(), expected.availableSizes());
        for (const QSize& size : expected.availableSizes())
            QCOMPARE(button->icon().pixmap(size).toImage(), expected.pixmap(size).toImage());
    }

private:
    QStyle* createPlatformStyle() const
    {
        return QStyleFactory::create(m_platformStyle.isEmpty() ? m_desktopStyle : m_platformStyle);
    }
    void usePlatformStyle() { QApplication::setStyle(createPlatformStyle()); }
    void useProgramStyle() { QApplication::setStyle(new sigil::MenuBarExtensionStyle(m_platformStyle)); }

    QString m_platformStyle;
    // The style Qt chose for this desktop when the tests started, before any was set.
    const QString m_desktopStyle = QApplication::style()->name();
};

QTEST_MAIN(MenuBarExtensionStyleTest)
#include "test_menu_bar_extension_style.moc"
