/*
 * Checks that the full name taken from a GECOS field is the text before its first comma, and is
 * empty when the field or that first part is empty.
 */
#include "platform/UserAccount.h"

#include <gtest/gtest.h>

using orvanta::UserAccount;

TEST(UserAccount, FullNameIsTheCommentUpToTheFirstComma)
{
    const struct
    {
        QByteArray gecos;
        QString fullName;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("Ana Pérez"), QStringLiteral("Ana Pérez")},
        {QByteArray("Ana Pérez,Sala 3,555-0100,,"), QStringLiteral("Ana Pérez")},
        {QByteArray(",,,"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserAccount::fullNameFromGecos(c.gecos), c.fullName) << c.gecos.toStdString();
}
