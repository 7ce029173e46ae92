#pragma once

#include <QByteArray>
#include <QString>

namespace orvanta {

// The signed-in user as the account database knows them.
class UserAccount
{
public:
    UserAccount() = delete;

    // The full name: the passwd entry's comment field (GECOS) up to its first comma. Empty when
    // the account has none or cannot be read.
    static QString fullUserName();
    static QString fullNameFromGecos(const QByteArray &gecos);
};

} // namespace orvanta
