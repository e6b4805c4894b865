// The window as built: every control's place, size, parent, text, font and visibility, the tab order,
// the stacking, the pictures on the buttons, and how the window behaves when resized.
#include "support/window_fixture.h"

#include <QFontMetrics>
#include <QMenuBar>
#include <QSet>
#include <QTest>

#include <cmath>

namespace {

// Finds a control by object name, or gives null when there is none. The window needs its own
// branch because findChild() searches only descendants, never the object it is called on.
QWidget* control(Form1& w, const QString& name)
{
    if (name == QLatin1String("Form1"))
        return &w;
    return w.findChild<QWidget*>(name);
}

// Turns a size in points into whole pixels at 96 dots per inch, rounding to the nearest: 12 points
// give 16, 8.25 give 11, and 7.25 give 9.67 and so 10.
int pixels(double points) { return int(std::lround(points * 96.0 / 72.0)); }

} // namespace

#ifdef Q_OS_WIN
// From user32, declared here: <windows.h> would clash with the window's own WinMain.
extern "C" __declspec(dllimport) unsigned long __stdcall GetSysColor(int index);
constexpr int kCaptionText = 9; // COLOR_CAPTIONTEXT
#endif

// Every test function has its own WindowFixture and opens the window through it, so a test may
// resize the window, type into it or open the recipe editor without undoing the change afterwards.
// Places and sizes in the tables are design units, to be multiplied by the window's layout scale
// before they are compared.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void controls_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("designed"); // width or height 0: the toolkit's default size
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("shown");
        // A null text and an empty one mean different things here. fromUtf8(nullptr) gives a null
        // QString, which tells controls() to leave the caption unchecked, while "" gives an empty
        // string that is not null and is compared like any other.
        const auto row = [](const char* name, const char* parent, QRect designed, const char* text, double points,
                            bool shown) {
            QTest::newRow(name) << QString::fromLatin1(parent) << designed << QString::fromUtf8(text) << points
                                << shown;
        };
        // Hash screen.
        row("button3", "panel1", {216, 8, 88, 23}, "Save Changes", 8.25, true);
        row("button2", "panel1", {304, 8, 104, 23}, "Discard Changes", 8.25, true);
        row("label5", "panel1", {8, 48, 0, 0}, "ID", 12, true);
        row("comboBox1", "panel1", {128, 48, 288, 28}, "", 12, true);
        row("label2", "panel1", {8, 80, 112, 40}, "Text to Encode", 12, true);
        row("textBox1", "panel1", {128, 80, 472, 88}, "", 12, true);
        row("button8", "panel1", {608, 112, 40, 23}, "Copy", 8.25, true);
        row("button1", "panel1", {176, 176, 0, 0}, "OK", 12, true);
        row("button5", "panel1", {272, 176, 0, 0}, "Clear", 12, true);
        row("label3", "panel1", {16, 208, 104, 23}, "MD5 Hash", 12, true);
        row("label1", "panel1", {128, 208, 472, 26}, "", 12, true);
        row("button6", "panel1", {608, 208, 40, 23}, "Copy", 7.25, true);
        row("textBox2", "panel1", {128, 240, 472, 26}, "", 12, true);
        row("button7", "panel1", {608, 240, 40, 23}, "Copy", 7.25, true);
        row("label4", "panel1", {16, 248, 112, 23}, "2x MD5 Hash", 12, true);
        row("label17", "panel1", {16, 272, 0, 0}, "SHA1 Hash", 12, true);
        row("textBox3", "panel1", {128, 272, 472, 26}, "", 12, true);
        row("button11", "panel1", {608, 272, 40, 23}, "Copy", 7.25, true);
        row("label18", "panel1", {16, 304, 0, 0}, "SHA256", 12, true);
        row("textBox4", "panel1", {128, 304, 472, 56}, "", 12, true);
        row("button12", "panel1", {608, 320, 40, 23}, "Copy", 7.25, true);
        row("label19", "panel1", {16, 368, 0, 0}, "SHA384", 12, true);
        row("textBox5", "panel1", {128, 368, 472, 72}, "", 12, true);
        row("button13", "panel1", {608, 392, 40, 23}, "Copy", 7.25, true);
        row("textBox6", "panel1", {128, 448, 472, 72}, "", 12, true);
        row("label20", "panel1", {16, 456, 0, 0}, "SHA512", 12, true);
        row("button14", "panel1", {608, 472, 40, 23}, "Copy", 7.25, true);
        row("label21", "panel1", {16, 528, 0, 0}, "Custom", 12, true);
        row("textBox7", "panel1", {128, 528, 472, 80}, "", 12, true);
        row("button15", "panel1", {608, 552, 40, 23}, "Copy", 7.25, true);
        // The editor panel is a child of panel1 and starts hidden. Its own controls are therefore
        // listed as not shown too, since a widget is visible only when its ancestors are.
        row("panel4", "panel1", {320, 104, 264, 296}, "", 12, false);
        // Recipe editor.
        row("listBox1", "panel4", {8, 32, 120, 104}, "", 12, false);
        row("button16", "panel4", {136, 40, 32, 32}, "", 12, false);
        row("button17", "panel4", {136, 80, 32, 32}, "", 12, false);
        row("listBox2", "panel4", {168, 32, 120, 144}, "", 12, false);
        row("button18", "panel4", {160, 184, 32, 32}, "", 12, false);
        row("label22", "panel4", {16, 216, 240, 72}, "Input", 12, false);
        // With no designed size and a null text, this label has its place, parent, font and
        // visibility checked, but neither size nor caption.
        row("MyPath2", "panel4", {40, 152, 0, 0}, nullptr, 12, false);
        // About screen.
        row("panel2", "", {344, 104, 280, 216}, "", 12, false);
        row("label6", "panel2", {88, 16, 168, 23}, "Sigil Vault", 15, false);
        row("label8", "panel2", {104, 48, 0, 0}, "Version 1.2", 8.25, false);
        row("label7", "panel2", {8, 176, 440, 32}, nullptr, 12, false);
        row("button4", "panel2", {184, 208, 72, 23}, "OK", 12, false);
        // The size is given here, so it is still checked; the null text skips only the caption.
        row("MyPath", "", {88, 216, 296, 23}, nullptr, 12, false);
    }
    void controls()
    {
        QFETCH(QString, parent);
        QFETCH(QRect, designed);
        QFETCH(QString, text);
        QFETCH(double, points);
        QFETCH(bool, shown);
        WindowFixture f;
        Form1& w = f.open();
        // The row's tag doubles as the object name of the control, so renaming a row changes which
        // widget is tested.
        QWidget* c = control(w, QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(c);
        // An empty parent name stands for the central widget, which has no name in the table.
        const QWidget* expectedParent = parent.isEmpty() ? w.centralWidget() : control(w, parent);
        QCOMPARE(c->parentWidget(), expectedParent);

        // Left, top, width and height are each scaled and rounded on their own. At a horizontal
        // scale of 1.25, button3's left of 216 becomes 270 and its width of 88 becomes 110.
        const auto sx = [&](int v) { return int(std::lround(v * w.layoutScaleX())); };
        const auto sy = [&](int v) { return int(std::lround(v * w.layoutScaleY())); };
        const QRect g = c->geometry();
        QCOMPARE(g.topLeft(), QPoint(sx(designed.x()), sy(designed.y())));
        if (designed.width() > 0) {
            QCOMPARE(g.size(), QSize(sx(designed.width()), sy(designed.height())));
        } else if (!text.isNull()) {
            // A default size shows the whole one-line caption (the never-shown folder label has none).
            const QString caption = c->property("text").toString();
            // A default size depends on the font and the style, so only a lower bound is tested:
            // the caption must fit on one line, but extra room is fine.
            QVERIFY(g.width() >= QFontMetrics(c->font()).horizontalAdvance(caption));
            QVERIFY(g.height() >= QFontMetrics(c->font()).height());
        }

        // A widget without a text property, such as a plain panel, yields an empty string here.
        // QString treats null and empty as equal, so a row with "" passes for it as well.
        if (!text.isNull())
            QCOMPARE(c->property("text").toString(), text);
        // The font is compared in pixels and is not multiplied by the layout scale, unlike the
        // geometry above.
        QCOMPARE(c->font().pixelSize(), pixels(points));
        QVERIFY(c->font().bold());
        QCOMPARE(c->isVisible(), shown);
    }

    void windowSettings()
    {
        WindowFixture f;
        Form1& w = f.open();
        QCOMPARE(w.objectName(), QStringLiteral("Form1"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Sigil Vault"));
        const QSize client = w.centralWidget()->size();
        // The designed client area is 680 x 629 and leaves the menu bar out. At scales of 1.25
        // across and 1 down it must measure 850 x 629.
        QCOMPARE(client, QSize(int(std::lround(680 * w.layoutScaleX())), int(std::lround(629 * w.layoutScaleY()))));
        // QRect::bottom() is the last row inside the rectangle: a menu bar 20 pixels high at the
        // top ends at row 19, and a central widget directly below it starts at 20.
        QVERIFY(w.centralWidget()->geometry().top() >= w.menuBar()->geometry().bottom()); // menu bar outside it
        // The menu bar and its menus speak the system's menu font, not the window's bold one.
        const QFont systemMenuFont = QApplication::font("QMenuBar");
        const QWidget* menuBar = w.menuBar();
        const QWidget* fileMenu = w.menuBar()->actions()[0]->menu();
        // A menu is a widget of its own with its own font, so the bar and its first menu are
        // checked separately.
        for (const QWidget* menu : {menuBar, fileMenu}) {
            QCOMPARE(menu->font().family(), systemMenuFont.family());
            QCOMPARE(menu->font().bold(), systemMenuFont.bold());
            QCOMPARE(menu->font().pointSizeF(), systemMenuFont.pointSizeF());
        }
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.windowIcon().availableSizes().size(), 5);
        const QIcon iconFile(QStringLiteral(":/assets/padlock.ico"));
        // The sizes come from the icon file, and for each one the window's icon must hold the same
        // pixels, not a picture scaled from another size.
        for (const QSize& size : iconFile.availableSizes())
            QVERIFY(w.windowIcon().pixmap(size).toImage() == iconFile.pixmap(size).toImage());
        // The layout cell: the window font's average character cell against the designed 8 x 19.
        const QFontMetricsF cell(w.font());
        // Both scales come from the font actually in use: an average character width of 10 gives
        // 10 / 8 = 1.25, and a height of 19 gives 1. The fractional metrics matter, because
        // whole-pixel ones would give a different quotient.
        QCOMPARE(w.layoutScaleX(), cell.averageCharWidth() / 8.0);
        QCOMPARE(w.layoutScaleY(), cell.height() / 19.0);
        // Labels and buttons take the title-bar text colour where it reads on the dark background
        // (a classic Windows colour scheme's light caption text), and a light colour otherwise: on
        // Linux, which names none, and under today's Windows themes and Wine, whose caption text is
        // black. Text boxes keep the system colours.
        QColor titleText;
#ifdef Q_OS_WIN
        // The system packs the colour with red in the lowest byte, then green, then blue:
        // 0x00332211 unpacks to red 0x11, green 0x22 and blue 0x33.
        const unsigned long caption = GetSysColor(kCaptionText);
        titleText = QColor(int(caption & 0xff), int((caption >> 8) & 0xff), int((caption >> 16) & 0xff));
#endif
        const QColor labels = w.label3->palette().color(QPalette::WindowText);
        QCOMPARE(w.button1->palette().color(QPalette::ButtonText), labels);
        // Off Windows titleText was never set and stays invalid, so the second branch applies. It
        // also applies to a dark caption colour: black has lightness 0, below 160, and then the
        // labels must be lighter than 200.
        if (titleText.isValid() && titleText.lightness() >= 160)
            QCOMPARE(labels, titleText);
        else
            QVERIFY2(labels.lightness() > 200, qPrintable(labels.name()));
        QCOMPARE(w.textBox1->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
    }

    void buttonsShowTheirPictures_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("file");
        // The row tag is again the object name. Buttons of one group share a face file, and the
        // size in the row is that of the picture, not of the button, whose designed size is
        // checked in controls().
        for (const char* b : {"button1", "button4", "button5"})
            QTest::newRow(b) << QSize(72, 24) << QStringLiteral(":/assets/face_72x24.gif");
        for (const char* b : {"button2", "button3"})
            QTest::newRow(b) << QSize(96, 32) << QStringLiteral(":/assets/face_96x32.gif");
        for (const char* b :
             {"button6", "button7", "button8", "button11", "button12", "button13", "button14", "button15"})
            QTest::newRow(b) << QSize(48, 24) << QStringLiteral(":/assets/face_48x24.gif");
        QTest::newRow("button16") << QSize(32, 32) << QStringLiteral(":/assets/add.png");
        QTest::newRow("button17") << QSize(32, 32) << QStringLiteral(":/assets/remove.png");
        QTest::newRow("button18") << QSize(32, 32) << QStringLiteral(":/assets/save.png");
    }
    void buttonsShowTheirPictures()
    {
        QFETCH(QSize, size);
        QFETCH(QString, file);
        WindowFixture f;
        Form1& w = f.open();
        // The search is by type as well as by name, so a button of the right name that is not a
        // PictureButton gives null and fails on the next line.
        auto* button = w.findChild<sigil::PictureButton*>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(button);
        QCOMPARE(button->picture().size(), size);
        // Its picture, as Qt draws the file's (the pixels and their format).
        const QImage shown = button->picture().toImage();
        // The file goes through QPixmap as well, since the conversion may change the pixel format;
        // an image loaded directly could differ from the button's even with the same picture.
        const QImage fromFile = QPixmap(file).toImage();
        QCOMPARE(shown.format(), fromFile.format());
        QVERIFY(shown == fromFile);
        QVERIFY(!button->autoDefault() && !button->isDefault()); // Enter runs no command
    }

    void tabWalksTheVisibleControlsInOrder()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.activateWindow();
        // Until the window is active, QApplication::focusWidget() can be null, and the key clicks
        // below would have no widget to go to.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.textBox1->setFocus();
        // The list starts and ends with textBox1, so its 22 entries are 21 Tab presses that visit
        // 21 controls and come full circle. The order does not follow the places on screen: label1
        // comes before comboBox1, for example.
        const QList<QWidget*> expected = {w.textBox1, w.button1,  w.label1,   w.textBox2, w.comboBox1, w.button2,
                                          w.button3,  w.button5,  w.button6,  w.button7,  w.button8,   w.textBox3,
                                          w.button11, w.textBox4, w.button12, w.textBox5, w.textBox6,  w.button13,
                                          w.button14, w.textBox7, w.button15, w.textBox1};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            // Focus may land on a child inside a composite control, so the control also counts as
            // reached when it is the direct parent of the focused widget.
            QVERIFY2(now == expected[i] || now->parentWidget() == expected[i],
                     qPrintable(QStringLiteral("step %1: %2").arg(i).arg(now->objectName())));
        }
        // The recipe editor, once open, takes the walk among its own controls.
        w.menuItem8->trigger();
        // The walk starts from listBox1 by hand, so it does not depend on where opening the editor
        // puts the focus.
        w.listBox1->setFocus();
        for (QWidget* next : QList<QWidget*>{w.listBox2, w.button16, w.button17, w.button18}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void everyFocusableControlHasAnAccessibleName()
    {
        WindowFixture f;
        Form1& w = f.open();
        QSet<QString> spoken;
        int focusable = 0;
        // Hidden controls are found too, so the editor and the About screen are covered without
        // being opened. Widgets with no name, and Qt's internal ones named with "qt_", are passed
        // over.
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_"))
                || c->focusPolicy() == Qt::NoFocus)
                continue;
            ++focusable;
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
            spoken.insert(c->accessibleName());
        }
        // The count guards against a loop that skips too much and so passes without checking. It
        // adds up as the 21 stops of the Tab walk, the five controls of the recipe editor and the
        // OK button of the About screen. A new focusable control has to raise it.
        QCOMPARE(focusable, 27);
        QVERIFY(spoken.contains(QStringLiteral("Copy MD5")));
        // Only the two OK buttons (on different screens) share a name.
        QCOMPARE(spoken.size(), focusable - 1);
    }

    void stackingFrontFirst()
    {
        WindowFixture f;
        Form1& w = f.open();
        // Qt keeps sibling widgets in children() from back to front, so prepending each name turns
        // the list round and puts the frontmost first. Unnamed widgets and Qt's internal ones are
        // left out.
        const auto frontFirst = [](QWidget* parent) {
            QStringList names;
            for (QObject* child : parent->children())
                if (child->isWidgetType() && !child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
                    names.prepend(child->objectName());
            return names;
        };
        QCOMPARE(frontFirst(w.centralWidget()), (QStringList{"panel2", "panel1", "MyPath"}));
        QCOMPARE(frontFirst(w.panel4),
                 (QStringList{"MyPath2", "label22", "button18", "button17", "button16", "listBox2", "listBox1"}));
        QCOMPARE(frontFirst(w.panel2), (QStringList{"button4", "label8", "label7", "label6"}));
        // The editor panel has to stand in front of its siblings on panel1, or the hash controls
        // would be drawn over it.
        QCOMPARE(frontFirst(w.panel1).first(), QStringLiteral("panel4"));
        QCOMPARE(frontFirst(w.panel1).last(), QStringLiteral("textBox2"));
        // The number matches the 31 rows in controls_data() that name panel1 as parent, panel4
        // among them. A control added to the panel changes both.
        QCOMPARE(frontFirst(w.panel1).size(), 31);
    }

    void resizingMovesNothingButTheScreens()
    {
        WindowFixture f;
        Form1& w = f.open();
        // These rectangles are relative to panel1, so equality after a resize means that the
        // control kept its place and size within the panel.
        const QRect ok = w.button1->geometry();
        const QRect box = w.textBox6->geometry();
        w.resize(w.width() + 200, w.height() + 100);
        QCOMPARE(w.panel1->size(), w.centralWidget()->size());
        QCOMPARE(w.button1->geometry(), ok);
        QCOMPARE(w.textBox6->geometry(), box);
        // Smaller than the layout needs: at scale 1, textBox6 starts 448 down, well below the edge
        // of a window 200 high.
        w.resize(300, 200);
        QCOMPARE(w.panel1->size(), w.centralWidget()->size());
        QCOMPARE(w.textBox6->geometry(), box); // cut off, not moved or shrunk
    }

    void editorHidesTheHashScreenBehindTheBackground()
    {
        WindowFixture f;
        Form1& w = f.open();
        w.textBox1->setText(QStringLiteral("hidden"));
        w.menuItem8->trigger();
        const QImage shot = w.grab().toImage();
        // Where the input box stands, the editor shows the background gradient: dark and grey.
        const QPoint inBox = w.textBox1->mapTo(&w, QPoint(w.textBox1->width() - 20, w.textBox1->height() / 2));
        // The point is in logical pixels but the grabbed image is in device pixels: at a ratio of
        // 2, the point (100, 50) is read from pixel (200, 100).
        const QColor seen = shot.pixelColor(inBox * shot.devicePixelRatio());
        QVERIFY2(seen.lightness() < 100, qPrintable(seen.name()));
        // In a grey, red and blue are equal, so a tinted colour in which they differ fails even
        // when it is dark enough.
        QCOMPARE(seen.red(), seen.blue());
    }
};

QTEST_MAIN(LayoutTest)
#include "test_layout.moc"
