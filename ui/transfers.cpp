#include "app/form1.h"
#include "ui/drag_start.h"

#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>

#include "text/text_transfer.h"

void Form1::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(sigil::textMimeData(text));
    // When another program holds the clipboard, the write does not take, and the clipboard still
    // offers what it offered before. What it offers is read back in the exact form: the plain form
    // cannot say a lone surrogate. Data without that form is not this write's, unless a system
    // kept only the plain form, which then tells.
    if (sigil::exactTextOf(clipboard->mimeData()).value_or(clipboard->text()) != text)
        showMessage(QMessageBox::Warning,
                    tr("The text could not be put on the clipboard. Another program may be using it; "
                       "please try again."));
}

void Form1::button8_Click() { copyText(textBox1->text()); }
void Form1::button6_Click() { copyText(label1->text()); }
void Form1::button7_Click() { copyText(textBox2->text()); }
void Form1::button11_Click() { copyText(textBox3->text()); }
void Form1::button12_Click() { copyText(textBox4->text()); }
void Form1::button13_Click() { copyText(textBox5->text()); }
void Form1::button14_Click() { copyText(textBox6->text()); }
void Form1::button15_Click() { copyText(textBox7->text()); }

void Form1::dragText(QWidget* source, const QString& text, const QMouseEvent& press)
{
    // A press the system says is over already drags nothing: its drag would be a still click's, over
    // with a drop of the box's own text back onto it, which changes nothing.
    if (!sigil::readyDragStart(source, press))
        return;
    // The text is taken now: what a drop onto this window changes later does not alter it.
    auto* drag = new QDrag(source);
    drag->setMimeData(sigil::textMimeData(text));
    // Runs the whole drag in a nested event loop, so a drop onto one of this window's own boxes,
    // with everything that drop sets off, is handled before this returns. Qt deletes the drag.
    drag->exec(Qt::CopyAction);
}

void Form1::textBox1_MouseDown(QMouseEvent* e) { dragText(textBox1, textBox1->text(), *e); }
void Form1::label1_MouseDown(QMouseEvent* e) { dragText(label1, label1->text(), *e); }
void Form1::textBox2_MouseDown(QMouseEvent* e) { dragText(textBox2, textBox2->text(), *e); }
void Form1::textBox3_MouseDown(QMouseEvent* e) { dragText(textBox3, textBox3->text(), *e); }
void Form1::textBox4_MouseDown(QMouseEvent* e) { dragText(textBox4, textBox4->text(), *e); }
void Form1::textBox5_MouseDown(QMouseEvent* e) { dragText(textBox5, textBox5->text(), *e); }
void Form1::textBox6_MouseDown(QMouseEvent* e) { dragText(textBox6, textBox6->text(), *e); }
void Form1::textBox7_MouseDown(QMouseEvent* e) { dragText(textBox7, textBox7->text(), *e); }

void Form1::comboBox1_DragEnter(QDragEnterEvent* e)
{
    // Copy is the only effect offered; a source that does not allow it (a move-only drag) would
    // otherwise have its text moved away.
    if (sigil::holdsText(e->mimeData()) && e->possibleActions().testFlag(Qt::CopyAction)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
    }
}

void Form1::dropText(QDropEvent* e, const std::function<void(const QString&)>& setTarget)
{
    // The whole text is replaced by the dropped one, unchanged; the change runs its usual chain. A
    // drag from this window carries the text exactly (its plain form cannot say a lone surrogate);
    // another program's gives its plain text.
    const QMimeData* dropped = e->mimeData();
    setTarget(sigil::exactTextOf(dropped).value_or(dropped->text()));
}

void Form1::comboBox1_DragDrop(QDropEvent* e)
{
    dropText(e, [this](const QString& t) { comboBox1->setText(t); });
}

void Form1::textBox1_DragDrop(QDropEvent* e)
{
    dropText(e, [this](const QString& t) { textBox1->setText(t); });
}

void Form1::label1_DragDrop(QDropEvent* e)
{
    dropText(e, [this](const QString& t) { label1->setText(t); });
}

void Form1::textBox2_DragDrop(QDropEvent* e)
{
    dropText(e, [this](const QString& t) { textBox2->setText(t); });
}

void Form1::textBox3_DragDrop_1(QDropEvent* e)
{
    dropText(e, [this](const QString& t) { textBox3->setText(t); });
}
