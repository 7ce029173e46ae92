#include "runtime/EngineConfigFile.h"

#include "json/Json.h"
#include "platform/StoreGate.h"

#include <QCborMap>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace orvanta {

namespace {

// The JSON text with every number replaced by a string naming it, so that the numbers can go
// back in as written once the rest has been parsed, changed and written again.
struct MaskedNumbers
{
    QByteArray text;
    QByteArray marker;              // unique to this rewrite
    QList<QByteArray> numbers;      // in order of appearance

    // The written form of the string that stands for number `index`.
    QByteArray placeholder(qsizetype index) const
    {
        return "\"\\u0000" + marker + ':' + QByteArray::number(index) + '"';
    }
};

MaskedNumbers maskNumbers(const QByteArray &text)
{
    static const QRegularExpression number(QStringLiteral("^-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?$"));
    MaskedNumbers masked;
    masked.marker = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            masked.text += c;
            if (c == '\\' && i + 1 < text.size())
                masked.text += text.at(++i);
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            masked.text += c;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            masked.text += c;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && QByteArrayView("0123456789+-.eE").contains(text.at(end)))
            ++end;
        const QByteArray token = text.mid(i, end - i);
        if (number.match(QString::fromLatin1(token)).hasMatch()) {
            masked.text += masked.placeholder(masked.numbers.size());
            masked.numbers.append(token);
        } else {
            masked.text += token;   // not a number: the parser refuses the file
        }
        i = end - 1;
    }
    return masked;
}

QCborMap objectOrEmpty(const QCborValue &value)
{
    return value.isMap() ? value.toMap() : QCborMap();
}

} // namespace

EngineConfigFile::Outcome EngineConfigFile::setActiveModel(const QString &path, const QString &model)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Outcome::missing;
    // A link stays a link: the file it points at is the one rewritten.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::unreadable;
    const QByteArray original = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Outcome::unreadable;
    file.close();

    const MaskedNumbers masked = maskNumbers(original);
    QCborValue root;
    try {
        root = Json::parse(masked.text);
    } catch (const std::exception &) {
        return Outcome::malformed;
    }
    if (!root.isMap())
        return Outcome::notAnObject;

    QCborMap object = root.toMap();
    QCborMap profiles = objectOrEmpty(object.value(QStringLiteral("profiles")));
    QCborMap engine = objectOrEmpty(profiles.value(QStringLiteral("kavrin")));
    engine.insert(QStringLiteral("model"), model);
    profiles.insert(QStringLiteral("kavrin"), engine);
    object.insert(QStringLiteral("profiles"), profiles);

    QByteArray text;
    try {
        text = Json::write(object, JsonStyle::prettySorted);
    } catch (const std::exception &) {
        return Outcome::writeFailed;
    }
    for (qsizetype index = 0; index < masked.numbers.size(); ++index)
        text.replace(masked.placeholder(index), masked.numbers.at(index));
    text += '\n';

    // QSaveFile gives the new file the old one's mode before renaming it into place.
    if (!StoreGate::allows(target))
        return Outcome::writeFailed;
    QSaveFile replacement(target);
    if (!replacement.open(QIODevice::WriteOnly))
        return Outcome::writeFailed;
    if (replacement.write(text) != text.size() || !StoreGate::allows(target)) {
        replacement.cancelWriting();
        return Outcome::writeFailed;
    }
    return replacement.commit() ? Outcome::written : Outcome::writeFailed;
}

} // namespace orvanta
