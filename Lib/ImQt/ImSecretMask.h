// Secrets kept out of texts that are shown or logged: the values of the query keys "password",
// "userPassword", "ticket", "sslticket" and "sessionkey" become eight asterisks wherever the key
// starts the text or follows '?' or '&' (keys compared exactly: "Password" is another key).
//
//     "&name=ann&password=s3cret&x=1"  ->  "&name=ann&password=********&x=1"
#pragma once

#include <QString>

QString ImMaskSecrets(const QString& text);
// The URL without its query and fragment, for log lines.
QString ImUrlWithoutQuery(const QString& url);
