// The remembered sign-in password, kept in the desktop's secret store (the Secret Service through
// QtKeychain) under the service "ZamtaIM". Every call answers later, from the event loop; an answer
// whose context object is gone by then is dropped. Where no secret store runs, reads answer
// Unavailable and writes fail: nothing is then kept anywhere else.
#pragma once

#include <QString>

#include <functional>

class QObject;

enum class ImStoredPassword
{
    Found,
    NotFound,
    Unavailable,
};

void ImReadRememberedPassword(QObject* context, std::function<void(ImStoredPassword, QString)> done);
void ImWriteRememberedPassword(const QString& password, QObject* context, std::function<void(bool)> done);
void ImForgetRememberedPassword();
