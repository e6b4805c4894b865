// Another program for the scripts in this folder: a small window that offers one text to drag. A
// press anywhere on it starts a drag of the text, which it never changes. It never takes the
// keyboard focus, so a drop from it leaves the focus where it was in the window it drops on.
// Usage: drag_source TEXT X Y (the window's top-left corner on the screen).
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QString text) : m_text(std::move(text)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* offered = new QMimeData;
        offered->setText(m_text);
        drag->setMimeData(offered);
        drag->exec(Qt::CopyAction);
    }

private:
    QString m_text;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 4)
        return 2;
    DragSource window(QString::fromUtf8(argv[1]));
    window.setWindowTitle(QStringLiteral("drag source"));
    window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window.setGeometry(QString::fromUtf8(argv[2]).toInt(), QString::fromUtf8(argv[3]).toInt(), 200, 120);
    window.show();
    return app.exec();
}
