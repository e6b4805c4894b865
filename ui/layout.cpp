#include "app/form1.h"

#include "app/platform.h"
#include "hashing/digests.h"
#include "ui/pictures.h"
#include "ui/title_text_colour.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMenuBar>

#include <cmath>

namespace {

// The layout is drawn for a window font whose average character cell is 8 x 19 pixels.
constexpr double kDesignCellWidth = 8.0;
// The coordinates below are drawn against these two sizes, so changing one without redrawing the
// layout rescales every control along that axis.
constexpr double kDesignCellHeight = 19.0;

// Point sizes are turned into pixels as the layout's 96-dots-per-inch design does, so that the
// layout does not depend on what the X server claims its resolution is; a high-resolution screen
// scales the whole window through the device-pixel ratio instead.
QFont designFont(double points)
{
    // The lookup runs once, on the first call, and its result serves each later font. The
    // candidates are tried in order and the first one installed wins; with none installed, the
    // family of the system's general font is used. The installed families can be read only once
    // the application object exists.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* candidate : {"Microsoft Sans Serif", "Liberation Sans", "Arial"})
            if (installed.contains(QString::fromLatin1(candidate)))
                return QString::fromLatin1(candidate);
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    // A point is 1/72 inch, so at 96 dots per inch 12 points give 16 pixels and 8.25 give 11.
    // Other sizes are rounded: 7.25 points come to 9.67 and so to 10 pixels.
    font.setPixelSize(int(std::lround(points * 96.0 / 72.0)));
    font.setBold(true);
    return font;
}

} // namespace

void Form1::InitializeComponent()
{
    // The window's font and colours (step 4) come first, so that every control is made in them and
    // inherits them as it is made, rather than being told of each change and laying itself out again.
    const QFont windowFont = designFont(12);
    const QColor textColour = sigil::titleTextColour(sigil::platform::titleBarTextColor());
    setFont(windowFont);
    // Labels and panels take the title-bar text colour; text boxes, lists, the name box and the menu
    // bar keep the system's own colours (below).
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, textColour);
    setPalette(colours);

    // 1. Every control, the menu bar and its items, and the empty store.
    m_client = new sigil::Panel(this);
    mainMenu1 = new QMenuBar(this);
    menuItem1 = new QMenu(mainMenu1);
    menuItem2 = new QAction(menuItem1);
    menuItem7 = new QMenu(mainMenu1);
    menuItem8 = new QAction(menuItem7);
    menuItem4 = new QMenu(mainMenu1);
    menuItem5 = new QAction(menuItem4);
    menuItem6 = new QAction(menuItem4);

    panel1 = new sigil::Panel(m_client);
    panel2 = new sigil::Panel(m_client);
    MyPath = new sigil::Label(m_client);

    button3 = new sigil::PictureButton(panel1);
    button2 = new sigil::PictureButton(panel1);
    label5 = new sigil::Label(panel1);
    comboBox1 = new sigil::NameBox(panel1);
    label2 = new sigil::Label(panel1);
    textBox1 = new sigil::MultiLineTextBox(panel1);
    button8 = new sigil::PictureButton(panel1);
    button1 = new sigil::PictureButton(panel1);
    button5 = new sigil::PictureButton(panel1);
    label3 = new sigil::Label(panel1);
    label1 = new sigil::TextBox(panel1);
    button6 = new sigil::PictureButton(panel1);
    textBox2 = new sigil::TextBox(panel1);
    button7 = new sigil::PictureButton(panel1);
    label4 = new sigil::Label(panel1);
    label17 = new sigil::Label(panel1);
    textBox3 = new sigil::TextBox(panel1);
    button11 = new sigil::PictureButton(panel1);
    label18 = new sigil::Label(panel1);
    textBox4 = new sigil::MultiLineTextBox(panel1);
    button12 = new sigil::PictureButton(panel1);
    label19 = new sigil::Label(panel1);
    textBox5 = new sigil::MultiLineTextBox(panel1);
    button13 = new sigil::PictureButton(panel1);
    textBox6 = new sigil::MultiLineTextBox(panel1);
    label20 = new sigil::Label(panel1);
    button14 = new sigil::PictureButton(panel1);
    label21 = new sigil::Label(panel1);
    textBox7 = new sigil::MultiLineTextBox(panel1);
    button15 = new sigil::PictureButton(panel1);
    panel4 = new sigil::Panel(panel1);

    listBox1 = new sigil::ListBox(panel4);
    button16 = new sigil::PictureButton(panel4);
    button17 = new sigil::PictureButton(panel4);
    listBox2 = new sigil::ListBox(panel4);
    button18 = new sigil::PictureButton(panel4);
    label22 = new sigil::Label(panel4);
    MyPath2 = new sigil::Label(panel4);

    label6 = new sigil::Label(panel2);
    label8 = new sigil::Label(panel2);
    label7 = new sigil::Label(panel2);
    button4 = new sigil::PictureButton(panel2);

    defaults = sigil::Store();

    // 2. Nothing is laid out while the settings change.
    setUpdatesEnabled(false);

    // The factors the layout is scaled by when the window font's character cell is not 8 x 19.
    const QFontMetricsF cell(windowFont);
    m_scaleX = cell.averageCharWidth() / kDesignCellWidth;
    m_scaleY = cell.height() / kDesignCellHeight;
    const auto sx = [this](int x) { return int(std::lround(x * m_scaleX)); };
    const auto sy = [this](int y) { return int(std::lround(y * m_scaleY)); };
    const auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(sx(x), sy(y), sx(width), sy(height));
    };
    // A control of default size shows its one-line caption (and its picture) in full.
    const auto placeDefault = [&](QWidget* w, int x, int y, int width, int height) {
        const QSize hint = w->sizeHint();
        w->setGeometry(sx(x), sy(y), std::max(sx(width), hint.width()), std::max(sy(height), hint.height()));
    };
    const auto name = [](QObject* o, const char* objectName) { o->setObjectName(QString::fromLatin1(objectName)); };
    QPalette buttonColours = QApplication::palette();
    buttonColours.setColor(QPalette::ButtonText, textColour);
    const auto face = [&](sigil::PictureButton* b, const char* pictureName, double points) {
        b->setPicture(sigil::picture(pictureName));
        b->setFont(designFont(points));
        b->setPalette(buttonColours);
    };

    // 3. Each control's settings. Every initial text is set here, before any event is connected below.
    name(button3, "button3");
    button3->setText(QStringLiteral("Save Changes"));
    face(button3, "face_96x32", 8.25);
    place(button3, 216, 8, 88, 23);

    name(button2, "button2");
    button2->setText(QStringLiteral("Discard Changes"));
    face(button2, "face_96x32", 8.25);
    place(button2, 304, 8, 104, 23);

    name(label5, "label5");
    label5->setText(QStringLiteral("ID"));
    placeDefault(label5, 8, 48, 100, 23);

    name(comboBox1, "comboBox1");
    place(comboBox1, 128, 48, 288, 28);

    name(label2, "label2");
    label2->setText(QStringLiteral("Text to Encode"));
    place(label2, 8, 80, 112, 40);

    name(textBox1, "textBox1");
    textBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    place(textBox1, 128, 80, 472, 88);

    name(button8, "button8");
    button8->setText(QStringLiteral("Copy"));
    face(button8, "face_48x24", 8.25);
    place(button8, 608, 112, 40, 23);

    name(button1, "button1");
    button1->setText(QStringLiteral("OK"));
    face(button1, "face_72x24", 12);
    placeDefault(button1, 176, 176, 75, 23);

    name(button5, "button5");
    button5->setText(QStringLiteral("Clear"));
    face(button5, "face_72x24", 12);
    placeDefault(button5, 272, 176, 75, 23);

    name(label3, "label3");
    label3->setText(QStringLiteral("MD5 Hash"));
    place(label3, 16, 208, 104, 23);

    name(label1, "label1");
    place(label1, 128, 208, 472, 26);

    name(button6, "button6");
    button6->setText(QStringLiteral("Copy"));
    face(button6, "face_48x24", 7.25);
    place(button6, 608, 208, 40, 23);

    name(textBox2, "textBox2");
    place(textBox2, 128, 240, 472, 26);

    name(button7, "button7");
    button7->setText(QStringLiteral("Copy"));
    face(button7, "face_48x24", 7.25);
    place(button7, 608, 240, 40, 23);

    name(label4, "label4");
    label4->setText(QStringLiteral("2x MD5 Hash"));
    place(label4, 16, 248, 112, 23);

    name(label17, "label17");
    label17->setText(QStringLiteral("SHA1 Hash"));
    placeDefault(label17, 16, 272, 100, 23);

    name(textBox3, "textBox3");
    place(textBox3, 128, 272, 472, 26);

    name(button11, "button11");
    button11->setText(QStringLiteral("Copy"));
    face(button11, "face_48x24", 7.25);
    place(button11, 608, 272, 40, 23);

    name(label18, "label18");
    label18->setText(QStringLiteral("SHA256"));
    placeDefault(label18, 16, 304, 100, 23);

    name(textBox4, "textBox4");
    place(textBox4, 128, 304, 472, 56);

    name(button12, "button12");
    button12->setText(QStringLiteral("Copy"));
    face(button12, "face_48x24", 7.25);
    place(button12, 608, 320, 40, 23);

    name(label19, "label19");
    label19->setText(QStringLiteral("SHA384"));
    placeDefault(label19, 16, 368, 100, 23);

    name(textBox5, "textBox5");
    place(textBox5, 128, 368, 472, 72);

    name(button13, "button13");
    button13->setText(QStringLiteral("Copy"));
    face(button13, "face_48x24", 7.25);
    place(button13, 608, 392, 40, 23);

    name(textBox6, "textBox6");
    place(textBox6, 128, 448, 472, 72);

    name(label20, "label20");
    label20->setText(QStringLiteral("SHA512"));
    placeDefault(label20, 16, 456, 100, 23);

    name(button14, "button14");
    button14->setText(QStringLiteral("Copy"));
    face(button14, "face_48x24", 7.25);
    place(button14, 608, 472, 40, 23);

    name(label21, "label21");
    label21->setText(QStringLiteral("Custom"));
    placeDefault(label21, 16, 528, 100, 23);

    name(textBox7, "textBox7");
    place(textBox7, 128, 528, 472, 80);

    name(button15, "button15");
    button15->setText(QStringLiteral("Copy"));
    face(button15, "face_48x24", 7.25);
    place(button15, 608, 552, 40, 23);

    // The recipe editor.
    name(listBox1, "listBox1");
    listBox1->setItemHeight(sy(20));
    for (const sigil::DigestKind& kind : sigil::kDigestKinds)
        listBox1->addItem(QLatin1String(kind.name));
    place(listBox1, 8, 32, 120, 104);

    name(button16, "button16");
    button16->setPicture(sigil::picture("add"));
    place(button16, 136, 40, 32, 32);

    name(button17, "button17");
    button17->setPicture(sigil::picture("remove"));
    place(button17, 136, 80, 32, 32);

    name(listBox2, "listBox2");
    listBox2->setItemHeight(sy(20));
    place(listBox2, 168, 32, 120, 144);

    name(button18, "button18");
    button18->setPicture(sigil::picture("save"));
    place(button18, 160, 184, 32, 32);

    name(label22, "label22");
    label22->setText(QStringLiteral("Input"));
    place(label22, 16, 216, 240, 72);

    name(MyPath2, "MyPath2");
    placeDefault(MyPath2, 40, 152, 100, 23);
    MyPath2->setVisible(false);

    name(panel4, "panel4");
    panel4->setFont(windowFont);
    place(panel4, 320, 104, 264, 296);
    panel4->anchorAllSides(label22);
    panel4->setVisible(false);

    // The About screen.
    name(label6, "label6");
    label6->setText(QStringLiteral("Sigil Vault"));
    label6->setFont(designFont(15));
    place(label6, 88, 16, 168, 23);

    name(label8, "label8");
    label8->setText(QStringLiteral("Version 1.2"));
    label8->setFont(designFont(8.25));
    placeDefault(label8, 104, 48, 100, 23);

    name(label7, "label7");
    label7->setText(QStringLiteral("Your codes stay on this computer."));
    place(label7, 8, 176, 440, 32);

    name(button4, "button4");
    button4->setText(QStringLiteral("OK"));
    face(button4, "face_72x24", 12);
    place(button4, 184, 208, 72, 23);

    name(panel1, "panel1");
    place(panel1, 24, 0, 656, 616);
    name(panel2, "panel2");
    place(panel2, 344, 104, 280, 216);
    panel2->setVisible(false);
    name(MyPath, "MyPath");
    place(MyPath, 88, 216, 296, 23);
    MyPath->setVisible(false);

    // Stacking, listed front first.
    const auto stack = [](std::initializer_list<QWidget*> frontFirst) {
        for (auto it = std::rbegin(frontFirst); it != std::rend(frontFirst); ++it)
            (*it)->raise();
    };
    stack({panel4,   button15, textBox7, label21,   button14, button13, textBox6, label20, textBox5, label19, label18,
           button12, textBox4, button11, textBox3,  label17,  button8,  button7,  button6, button5,  button2, button3,
           textBox1, label2,   label5,   comboBox1, button1,  label1,   label3,   label4,  textBox2});
    stack({MyPath2, label22, button18, button17, button16, listBox2, listBox1});
    stack({button4, label8, label7, label6});

    // The menu bar.
    menuItem1->setTitle(QStringLiteral("File"));
    menuItem2->setText(QStringLiteral("Exit"));
    menuItem1->addAction(menuItem2);
    menuItem7->setTitle(QStringLiteral("Options"));
    menuItem8->setText(QStringLiteral("Setup Custom Hash"));
    menuItem7->addAction(menuItem8);
    menuItem4->setTitle(QStringLiteral("Help"));
    menuItem5->setText(QStringLiteral("About"));
    menuItem6->setText(QStringLiteral("Index"));
    menuItem4->addAction(menuItem5);
    menuItem4->addAction(menuItem6);
    mainMenu1->addMenu(menuItem1);
    mainMenu1->addMenu(menuItem7);
    mainMenu1->addMenu(menuItem4);
    name(mainMenu1, "mainMenu1");

    // 4. The window.
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sigil Vault"));
    setWindowIcon(sigil::windowIcon());
    // Only the five drop targets take drops, the window itself none. Qt 6.8's main window accepts
    // drops of its own, for moving dock widgets, which this window does not have.
    setAcceptDrops(false);
    // The window's font and colours were set before its controls were made (above); the menu bar
    // keeps the system's.
    mainMenu1->setPalette(QApplication::palette());
    // The system's menu font as a whole: a font whose attributes are not all set would take the
    // missing ones from the window, and the menu texts would come out bold.
    QFont menuFont = QApplication::font("QMenuBar");
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    mainMenu1->setFont(menuFont);
    const QPixmap background = sigil::picture("background");
    m_client->setBackdrop(background, m_client);
    panel4->setBackdrop(background, m_client);
    setMenuBar(mainMenu1);
    setCentralWidget(m_client);
    // The menu bar and the client area paint every pixel of the window between them, so the window
    // does not fill its own background first (that fill was the costliest step of the first frame).
    setAttribute(Qt::WA_OpaquePaintEvent);
    stack({panel2, panel1, MyPath});
    resize(sx(680), sy(629) + mainMenu1->sizeHint().height());

    // Names a screen reader speaks, so that boxes and buttons of the same kind can be told apart.
    const std::pair<QWidget*, const char*> spoken[] = {
        {comboBox1, "ID"},
        {textBox1, "Text to Encode"},
        {label1, "MD5 Hash"},
        {textBox2, "2x MD5 Hash"},
        {textBox3, "SHA1 Hash"},
        {textBox4, "SHA256"},
        {textBox5, "SHA384"},
        {textBox6, "SHA512"},
        {textBox7, "Custom"},
        {button8, "Copy Text to Encode"},
        {button6, "Copy MD5"},
        {button7, "Copy 2x MD5"},
        {button11, "Copy SHA1"},
        {button12, "Copy SHA256"},
        {button13, "Copy SHA384"},
        {button14, "Copy SHA512"},
        {button15, "Copy Custom"},
        {button1, "OK"},
        {button5, "Clear"},
        {button3, "Save Changes"},
        {button2, "Discard Changes"},
        {listBox1, "Digests"},
        {listBox2, "Recipe steps"},
        {button16, "Add step"},
        {button17, "Remove step"},
        {button18, "Save recipe"},
        {label22, "Recipe formula"},
        {button4, "OK"},
    };
    for (const auto& [widget, spokenName] : spoken)
        widget->setAccessibleName(QString::fromLatin1(spokenName));

    // Keyboard focus walks the visible controls in tab order, screen by screen.
    const QList<QWidget*> tabOrder = {textBox1, button1,  label1,   textBox2, comboBox1, button2,  button3,
                                      button5,  button6,  button7,  button8,  textBox3,  button11, textBox4,
                                      button12, textBox5, textBox6, button13, button14,  textBox7, button15,
                                      listBox1, listBox2, button16, button17, button18,  button4};
    for (int i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    textBox1->setFocus();

    // 5. The event connections, every one of them, in one table: no handler can run while the
    // settings above are made. The load and closing events come through setVisible and closeEvent.
    connect(menuItem2, &QAction::triggered, this, &Form1::menuItem2_Click);
    connect(menuItem5, &QAction::triggered, this, &Form1::menuItem5_Click);
    connect(menuItem6, &QAction::triggered, this, &Form1::menuItem6_Click);
    connect(button4, &QPushButton::clicked, this, &Form1::button4_Click);
    connect(button1, &QPushButton::clicked, this, &Form1::button1_Click);
    connect(button5, &QPushButton::clicked, this, &Form1::button5_Click);
    connect(textBox1, &sigil::MultiLineTextBox::TextChanged, this, &Form1::textBox1_TextChanged);
    connect(menuItem8, &QAction::triggered, this, &Form1::menuItem8_Click);
    connect(button16, &QPushButton::clicked, this, &Form1::button16_Click);
    connect(button17, &QPushButton::clicked, this, &Form1::button17_Click);
    connect(button18, &QPushButton::clicked, this, &Form1::button18_Click);
    connect(button3, &QPushButton::clicked, this, &Form1::button3_Click);
    connect(button2, &QPushButton::clicked, this, &Form1::button2_Click);
    connect(comboBox1, &sigil::NameBox::TextChanged, this, &Form1::comboBox1_SelectedValueChanged);
    connect(comboBox1, &sigil::NameBox::SelectedValueChanged, this, &Form1::comboBox1_SelectedValueChanged);
    connect(comboBox1, &sigil::NameBox::SelectedIndexChanged, this, &Form1::comboBox1_SelectedValueChanged);
    connect(comboBox1, &sigil::NameBox::SelectionChangeCommitted, this, &Form1::comboBox1_SelectedValueChanged);
    connect(button8, &QPushButton::clicked, this, &Form1::button8_Click);
    connect(button6, &QPushButton::clicked, this, &Form1::button6_Click);
    connect(button7, &QPushButton::clicked, this, &Form1::button7_Click);
    connect(button11, &QPushButton::clicked, this, &Form1::button11_Click);
    connect(button12, &QPushButton::clicked, this, &Form1::button12_Click);
    connect(button13, &QPushButton::clicked, this, &Form1::button13_Click);
    connect(button14, &QPushButton::clicked, this, &Form1::button14_Click);
    connect(button15, &QPushButton::clicked, this, &Form1::button15_Click);
    connect(textBox1->events(), &sigil::BoxEvents::MouseDown, this, &Form1::textBox1_MouseDown);
    connect(label1->events(), &sigil::BoxEvents::MouseDown, this, &Form1::label1_MouseDown);
    connect(textBox2->events(), &sigil::BoxEvents::MouseDown, this, &Form1::textBox2_MouseDown);
    connect(textBox3->events(), &sigil::BoxEvents::MouseDown, this, &Form1::textBox3_MouseDown);
    connect(textBox4->events(), &sigil::BoxEvents::MouseDown, this, &Form1::textBox4_MouseDown);
    connect(textBox5->events(), &sigil::BoxEvents::MouseDown, this, &Form1::textBox5_MouseDown);
    connect(textBox6->events(), &sigil::BoxEvents::MouseDown, this, &Form1::textBox6_MouseDown);
    connect(textBox7->events(), &sigil::BoxEvents::MouseDown, this, &Form1::textBox7_MouseDown);
    connect(comboBox1->events(), &sigil::BoxEvents::DragEnter, this, &Form1::comboBox1_DragEnter);
    connect(textBox1->events(), &sigil::BoxEvents::DragEnter, this, &Form1::comboBox1_DragEnter);
    connect(label1->events(), &sigil::BoxEvents::DragEnter, this, &Form1::comboBox1_DragEnter);
    connect(textBox2->events(), &sigil::BoxEvents::DragEnter, this, &Form1::comboBox1_DragEnter);
    connect(textBox3->events(), &sigil::BoxEvents::DragEnter, this, &Form1::comboBox1_DragEnter);
    connect(comboBox1->events(), &sigil::BoxEvents::DragDrop, this, &Form1::comboBox1_DragDrop);
    connect(textBox1->events(), &sigil::BoxEvents::DragDrop, this, &Form1::textBox1_DragDrop);
    connect(label1->events(), &sigil::BoxEvents::DragDrop, this, &Form1::label1_DragDrop);
    connect(textBox2->events(), &sigil::BoxEvents::DragDrop, this, &Form1::textBox2_DragDrop);
    connect(textBox3->events(), &sigil::BoxEvents::DragDrop, this, &Form1::textBox3_DragDrop_1);

    // 6. Lay out again.
    setUpdatesEnabled(true);
}
