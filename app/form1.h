#pragma once

#include "store/file_snapshot.h"
#include "store/table.h"
#include "ui/controls.h"

#include <QMainWindow>
#include <QMap>
#include <QMessageBox>

#include <functional>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMenuBar;
class QMouseEvent;

// The main window. All of the program's state lives here: the controls, the store `defaults` and the
// two folder paths. Members are grouped by the part of the program that owns them; their definitions
// live in that part's folder (app/, hashing/, store/, ui/).
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    Form1();
    ~Form1() override;

    // --- Messages: the one way the window tells the user something (tests replace it) ---
    struct Message {
        QMessageBox::Icon icon;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        // Captions that say what a button does, in place of the standard ones ("Save", "Cancel").
        QMap<QMessageBox::StandardButton, QString> captions = {};
    };
    using MessageHandler = std::function<QMessageBox::StandardButton(const Message&)>;
    // Replaces the dialog for every window; an empty handler restores it.
    static void setMessageHandler(MessageHandler handler);
    QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                            const QMap<QMessageBox::StandardButton, QString>& captions = {});
    // A reason given inside a message, ended with one full stop whether or not it brings its own.
    static QString endOfSentence(const QString& reason);

    // --- Digest functions (hashing/hash_panel.cpp) ---
    static QString getMd5Hash(const QString& input);
    static QString getSha1Hash(const QString& input);
    static QString getSha256(const QString& input);
    static QString getSha384(const QString& input);
    static QString getSha512(const QString& input);

    // --- Application shell (app/form1.cpp) ---
    void setdefaultscreen();
    void menuItem2_Click(); // File > Exit
    void menuItem5_Click(); // Help > About
    void button4_Click();   // OK on the About screen
    void menuItem6_Click(); // Help > Index

    // --- Hash panel (hashing/hash_panel.cpp) ---
    void button1_Click(); // OK
    void button5_Click(); // Clear
    void textBox1_TextChanged();

    // --- Custom hash recipe and its editor (hashing/recipe_editor.cpp) ---
    QString getcustomized(const QString& input) const;
    QStringList recipeSteps() const; // the stored recipe's steps, read afresh
    void menuItem8_Click();          // Options > Setup Custom Hash
    void button16_Click();           // add
    void button17_Click();           // remove
    void button18_Click();           // save

    // --- Store and data file (store/store_commands.cpp) ---
    void createdefaultfile();
    void readdefaults();
    void upgradeold();
    // Writes the store to the data file; false (with the user told why) when the write failed.
    bool savechanges();
    // Before Save Changes or the save at closing: whether the data file may be written. When its
    // content has changed since this window last read or wrote it, when it cannot be looked at, or when
    // a file stands there that this window has not read, the user is asked first: Save Changes may write
    // or leave the file; closing may write and close, close and leave the file, or keep the window open.
    enum class WriteMoment { SaveChanges, Closing };
    enum class WriteAnswer { Write, LeaveFile, KeepWindowOpen };
    WriteAnswer mayWriteDataFile(WriteMoment moment);
    void button3_Click(); // Save Changes
    void button2_Click(); // Discard Changes
    QString dataFilePath() const;

    // --- Program records (store/programs.cpp) ---
    void setupcombo();
    void addprogram();
    void editprogram();
    void comboBox1_SelectedValueChanged();

    // --- Copy and drag-and-drop (ui/transfers.cpp) ---
    void button8_Click();
    void button6_Click();
    void button7_Click();
    void button11_Click();
    void button12_Click();
    void button13_Click();
    void button14_Click();
    void button15_Click();
    void textBox1_MouseDown(QMouseEvent* e);
    void label1_MouseDown(QMouseEvent* e);
    void textBox2_MouseDown(QMouseEvent* e);
    void textBox3_MouseDown(QMouseEvent* e);
    void textBox4_MouseDown(QMouseEvent* e);
    void textBox5_MouseDown(QMouseEvent* e);
    void textBox6_MouseDown(QMouseEvent* e);
    void textBox7_MouseDown(QMouseEvent* e);
    void comboBox1_DragEnter(QDragEnterEvent* e);
    void comboBox1_DragDrop(QDropEvent* e);
    void textBox1_DragDrop(QDropEvent* e);
    void label1_DragDrop(QDropEvent* e);
    void textBox2_DragDrop(QDropEvent* e);
    void textBox3_DragDrop_1(QDropEvent* e);

    // --- The store ---
    sigil::Store defaults;

    // --- Controls (built by InitializeComponent, ui/layout.cpp) ---
    QMenuBar* mainMenu1 = nullptr;
    QMenu* menuItem1 = nullptr;   // "File"
    QAction* menuItem2 = nullptr; // "Exit"
    QMenu* menuItem7 = nullptr;   // "Options"
    QAction* menuItem8 = nullptr; // "Setup Custom Hash"
    QMenu* menuItem4 = nullptr;   // "Help"
    QAction* menuItem5 = nullptr; // "About"
    QAction* menuItem6 = nullptr; // "Index"

    sigil::Panel* panel1 = nullptr;  // hash screen
    sigil::Panel* panel2 = nullptr;  // About screen
    sigil::Panel* panel4 = nullptr;  // recipe editor, inside the hash screen
    sigil::Label* MyPath = nullptr;  // never shown: the program folder, with a trailing separator
    sigil::Label* MyPath2 = nullptr; // never shown: the data folder, with a trailing separator

    sigil::PictureButton* button3 = nullptr;     // Save Changes
    sigil::PictureButton* button2 = nullptr;     // Discard Changes
    sigil::Label* label5 = nullptr;              // caption "ID"
    sigil::NameBox* comboBox1 = nullptr;         // name box: the record's name
    sigil::Label* label2 = nullptr;              // caption "Text to Encode"
    sigil::MultiLineTextBox* textBox1 = nullptr; // input box
    sigil::PictureButton* button8 = nullptr;     // Copy the input box
    sigil::PictureButton* button1 = nullptr;     // OK
    sigil::PictureButton* button5 = nullptr;     // Clear
    sigil::Label* label3 = nullptr;              // caption "MD5 Hash"
    sigil::TextBox* label1 = nullptr;            // MD5 box (a text box, whatever its name says)
    sigil::PictureButton* button6 = nullptr;     // Copy MD5
    sigil::TextBox* textBox2 = nullptr;          // 2x MD5 box
    sigil::PictureButton* button7 = nullptr;     // Copy 2x MD5
    sigil::Label* label4 = nullptr;              // caption "2x MD5 Hash"
    sigil::Label* label17 = nullptr;             // caption "SHA1 Hash"
    sigil::TextBox* textBox3 = nullptr;          // SHA-1 box
    sigil::PictureButton* button11 = nullptr;    // Copy SHA-1
    sigil::Label* label18 = nullptr;             // caption "SHA256"
    sigil::MultiLineTextBox* textBox4 = nullptr; // SHA-256 box
    sigil::PictureButton* button12 = nullptr;    // Copy SHA-256
    sigil::Label* label19 = nullptr;             // caption "SHA384"
    sigil::MultiLineTextBox* textBox5 = nullptr; // SHA-384 box
    sigil::PictureButton* button13 = nullptr;    // Copy SHA-384
    sigil::MultiLineTextBox* textBox6 = nullptr; // SHA-512 box
    sigil::Label* label20 = nullptr;             // caption "SHA512"
    sigil::PictureButton* button14 = nullptr;    // Copy SHA-512
    sigil::Label* label21 = nullptr;             // caption "Custom"
    sigil::MultiLineTextBox* textBox7 = nullptr; // custom digest box
    sigil::PictureButton* button15 = nullptr;    // Copy custom digest

    sigil::ListBox* listBox1 = nullptr;       // recipe editor: the digest names on offer
    sigil::PictureButton* button16 = nullptr; // recipe editor: add
    sigil::PictureButton* button17 = nullptr; // recipe editor: remove
    sigil::ListBox* listBox2 = nullptr;       // recipe editor: the working list of steps
    sigil::PictureButton* button18 = nullptr; // recipe editor: save
    sigil::Label* label22 = nullptr;          // recipe editor: the recipe formula

    sigil::Label* label6 = nullptr;          // About: title
    sigil::Label* label8 = nullptr;          // About: version line
    sigil::Label* label7 = nullptr;          // About: notice line
    sigil::PictureButton* button4 = nullptr; // About: OK

    // The horizontal and vertical factors the layout was scaled by for the window font.
    double layoutScaleX() const { return m_scaleX; }
    double layoutScaleY() const { return m_scaleY; }

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitializeComponent();
    void Form1_Load();
    void Form1_Closing(QCloseEvent* e);

    // The standard digest boxes and the custom one, in the order OK fills them; false, with no box
    // changed and the user told why, when a digest cannot be computed.
    bool fillDigestBoxes(const QString& input);
    void dragText(QWidget* source, const QString& text, const QMouseEvent& press);
    void copyText(const QString& text);
    void dropText(QDropEvent* e, const std::function<void(const QString&)>& setTarget);

    bool m_loaded = false;
    // Writes the store to the data file; the reason when it could not, otherwise empty.
    QString writeStore();

    // Set when an unreadable data file could not be moved aside: saving would destroy it.
    bool m_saveBlocked = false;
    // Set from the moment the user asks to close until the close is refused: what is learnt of the help
    // meanwhile is held back, and said only if the window stays open.
    bool m_closing = false;
    QString m_heldHelpMessage;
    // The user kept the window open: the close is over, and the help's news held back meanwhile is told.
    void closeRefused(QCloseEvent* e);
    // What the data file held when this window last read or wrote it.
    sigil::FileSnapshot m_dataFileSnapshot;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    sigil::Panel* m_client = nullptr; // the client area below the menu bar, with the tiled background
};

// The entry function: constructs the window, runs the message loop until it has closed, returns 0.
int WinMain(void* hInstance, void* hPrevInstance, char* lpCmdLine, int nShowCmd);
