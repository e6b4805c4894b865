#include "text/text_transfer.h"

#include <QMimeData>
#include <QtEndian>

namespace sigil {

namespace {

// Qt offers "text/plain" to X11 clients also as UTF8_STRING, STRING and TEXT;
// "text/plain;charset=utf-8" is what GTK programs and browsers ask for first, and Qt offers it only
// when the data holds it under that name.
const QString kPlainText = QStringLiteral("text/plain");
const QString kPlainTextUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kExactText = QString::fromLatin1(kExactTextFormat);

} // namespace

QMimeData* textMimeData(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(kPlainTextUtf8, text.toUtf8());
    QByteArray exact(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), exact.data());
    data->setData(kExactText, exact);
    return data;
}

bool holdsText(const QMimeData* data)
{
    return data && (data->hasFormat(kPlainTextUtf8) || data->hasFormat(kPlainText));
}

std::optional<QString> exactTextOf(const QMimeData* data)
{
    if (!data || !data->hasFormat(kExactText))
        return std::nullopt;
    const QByteArray exact = data->data(kExactText);
    if (exact.size() % 2 != 0)
        return std::nullopt;
    QString text(exact.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(exact.constData(), text.size(), text.data());
    return text;
}

} // namespace sigil
