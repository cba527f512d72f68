/*
 * Masks secret query values in texts and shortens URLs for logging.
 */
#include "ImQt/ImSecretMask.h"
#include "ImQt/ImSecretText.h"

#include <QRegularExpression>

QString ImMaskSecrets(const QString& text)
{
    static const QRegularExpression secret(
        QStringLiteral("(^|[?&])(password|userPassword|ticket|sslticket|sessionkey)=[^&]*"));
    QString masked = text;
    // The match runs to the next & or the end of the text. \1 puts back the separator and \2 the
    // key, so "?ticket=ab&x=1" becomes "?ticket=********&x=1".
    masked.replace(secret, QStringLiteral("\\1\\2=********"));
    return masked;
}

QString ImUrlWithoutQuery(const QString& url)
{
    const qsizetype end = url.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return end < 0 ? url : url.left(end);
}

std::u16string ImMaskSecretsText(const WChar* text)
{
    const QString masked = ImMaskSecrets(QString::fromUtf16(text != nullptr ? text : u""));
    return std::u16string(reinterpret_cast<const char16_t*>(masked.utf16()), static_cast<size_t>(masked.size()));
}
