#include "ImQt/ImSecretMask.h"

#include <QRegularExpression>

QString ImMaskSecrets(const QString& text)
{
    static const QRegularExpression secret(
        QStringLiteral("(^|[?&])(password|userPassword|ticket|sslticket|sessionkey)=[^&]*"));
    QString masked = text;
    masked.replace(secret, QStringLiteral("\\1\\2=********"));
    return masked;
}

QString ImUrlWithoutQuery(const QString& url)
{
    const qsizetype end = url.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return end < 0 ? url : url.left(end);
}
