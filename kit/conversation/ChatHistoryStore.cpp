#include "conversation/ChatHistoryStore.h"

#include "json/Json.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/SetAside.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

namespace {

// Why a history could not be read; the file is then set aside.
struct Unreadable
{
    QString why;
};

// The file read from its end in blocks of one buffer, reused: what is read costs no more memory
// than the buffer, however long the file.
class TailReader
{
public:
    static constexpr qint64 blockSize = qint64(1) << 20;

    TailReader(int fd, qint64 size)
        : m_fd(fd)
        , m_size(size)
    {
        m_buffer.resize(std::size_t(std::min(size, blockSize)));
    }

    qint64 size() const { return m_size; }

    char byte(qint64 at)
    {
        if (at < m_start || at >= m_end)
            load(at);
        return m_buffer[std::size_t(at - m_start)];
    }

    // The last '"' before `before`, or -1.
    qint64 lastQuote(qint64 before)
    {
        qint64 end = before;
        while (end > 0) {
            if (end <= m_start || end > m_end)
                load(end - 1);
            const void *found = ::memrchr(m_buffer.data(), '"', std::size_t(end - m_start));
            if (found)
                return m_start + (static_cast<const char *>(found) - m_buffer.data());
            end = m_start;
        }
        return -1;
    }

    // The bytes from `from` to `to`, read as they are.
    QByteArray range(qint64 from, qint64 to) const
    {
        QByteArray bytes(qsizetype(to - from), Qt::Uninitialized);
        readFully(bytes.data(), from, to);
        return bytes;
    }

private:
    // The block that ends just after `at`.
    void load(qint64 at)
    {
        const qint64 end = std::min(m_size, at + 1);
        const qint64 start = std::max<qint64>(0, end - blockSize);
        readFully(m_buffer.data(), start, end);
        m_start = start;
        m_end = end;
    }

    void readFully(char *into, qint64 from, qint64 to) const
    {
        while (from < to) {
            const ssize_t got = ::pread(m_fd, into, std::size_t(to - from), off_t(from));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw Unreadable{QString::fromLocal8Bit(std::strerror(errno))};
            if (got == 0)
                throw Unreadable{QStringLiteral("the file ended early")};
            into += got;
            from += got;
        }
    }

    int m_fd;
    qint64 m_size;
    std::vector<char> m_buffer;
    qint64 m_start = 0;
    qint64 m_end = 0;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One element of the stored list: where it lies, and the strings in it longer than what is
// taken of a shortened message (their content, without the quotes).
struct Element
{
    qint64 start = 0;
    qint64 end = 0;
    std::vector<std::pair<qint64, qint64>> longStrings;
    bool shortened = false;
};

// The string whose closing quote is at `closing`: its opening quote, the first quote before it
// that no backslash escapes.
qint64 openingQuote(TailReader &in, qint64 closing)
{
    for (qint64 quote = in.lastQuote(closing); quote >= 0; quote = in.lastQuote(quote)) {
        qint64 backslashes = 0;
        while (quote - backslashes - 1 >= 0 && in.byte(quote - backslashes - 1) == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
    }
    throw Unreadable{QStringLiteral("a text does not begin")};
}

// Only white space, after an optional byte-order mark, before the list.
void checkStart(TailReader &in, qint64 list)
{
    qint64 at = 0;
    if (list >= 3 && in.byte(0) == '\xEF' && in.byte(1) == '\xBB' && in.byte(2) == '\xBF')
        at = 3;
    for (; at < list; ++at) {
        if (!isSpace(in.byte(at)))
            throw Unreadable{QStringLiteral("the file does not hold a list")};
    }
}

// The newest `limit` elements of the stored list, newest first, found from the file's end: the
// list's structure outside texts, and each text skipped whole by its quotes. What each element
// holds is checked when it is decoded.
std::vector<Element> newestElements(TailReader &in, int limit, qint64 longText)
{
    std::vector<Element> elements;
    qint64 at = in.size() - 1;
    const auto skipSpace = [&] {
        while (at >= 0 && isSpace(in.byte(at)))
            --at;
    };
    skipSpace();
    if (at < 0 || in.byte(at) != ']')
        throw Unreadable{QStringLiteral("the file does not end a list")};
    --at;
    skipSpace();
    if (at >= 0 && in.byte(at) == '[') {
        checkStart(in, at);
        return elements;
    }
    for (;;) {
        if (at < 0 || in.byte(at) != '}')
            throw Unreadable{QStringLiteral("a list element is not an object")};
        Element element;
        element.end = at + 1;
        int depth = 1;
        --at;
        while (depth > 0) {
            if (at < 0)
                throw Unreadable{QStringLiteral("an object does not begin")};
            const char c = in.byte(at);
            if (c == '"') {
                const qint64 opening = openingQuote(in, at);
                if (at - opening - 1 > longText)
                    element.longStrings.emplace(element.longStrings.begin(), opening + 1, at);
                at = opening - 1;
                continue;
            }
            if (c == '}' || c == ']')
                ++depth;
            else if (c == '{' || c == '[')
                --depth;
            --at;
        }
        element.start = at + 1;
        elements.push_back(std::move(element));
        if (int(elements.size()) == limit)
            return elements;
        skipSpace();
        if (at >= 0 && in.byte(at) == '[') {
            checkStart(in, at);
            return elements;
        }
        if (at < 0 || in.byte(at) != ',')
            throw Unreadable{QStringLiteral("the list's elements are not separated by commas")};
        --at;
        skipSpace();
    }
}

// How much of a JSON text's content (its first bytes, as stored) can be kept whole: never part
// of an escape or of a UTF-8 sequence, never half of a surrogate pair.
qsizetype wholeUnits(const QByteArray &head)
{
    const auto hex4 = [&head](qsizetype at) {
        bool ok = false;
        const uint value = head.mid(at, 4).toUInt(&ok, 16);
        return ok ? int(value) : -1;
    };
    qsizetype kept = 0;
    qsizetype at = 0;
    while (at < head.size()) {
        const uchar c = uchar(head.at(at));
        qsizetype unit = 1;
        if (c == '\\') {
            if (at + 1 >= head.size())
                break;
            unit = 2;
            if (head.at(at + 1) == 'u') {
                unit = 6;
                const int first = at + 6 <= head.size() ? hex4(at + 2) : -1;
                if (first >= 0xD800 && first <= 0xDBFF)
                    unit = 12;
            }
        } else if (c >= 0xF0) {
            unit = 4;
        } else if (c >= 0xE0) {
            unit = 3;
        } else if (c >= 0xC0) {
            unit = 2;
        }
        if (at + unit > head.size())
            break;
        at += unit;
        kept = at;
    }
    return kept;
}

PersistedMessage decodeElement(const TailReader &in, const Element &element, qint64 shortenedBytes, qint64 *storedBytes)
{
    QByteArray bytes;
    if (!element.shortened) {
        bytes = in.range(element.start, element.end);
    } else {
        qint64 from = element.start;
        for (const auto &[textStart, textEnd] : element.longStrings) {
            bytes += in.range(from, textStart);
            QByteArray head = in.range(textStart, textStart + shortenedBytes);
            head.truncate(wholeUnits(head));
            bytes += head;
            from = textEnd;
            *storedBytes = std::max(*storedBytes, textEnd - textStart);
        }
        bytes += in.range(from, element.end);
    }
    try {
        return Json::decode<PersistedMessage>(bytes);
    } catch (const std::exception &error) {
        throw Unreadable{QString::fromUtf8(error.what())};
    }
}

} // namespace

QString ChatHistoryStore::fileURL(const QString &folder)
{
    PrivateFile::makeStoreFolder(folder);
    return folder + QStringLiteral("/chat_history.json");
}

ChatHistoryStore::Reading ChatHistoryStore::read(const QString &folder)
{
    return read(folder, Limits());
}

ChatHistoryStore::Reading ChatHistoryStore::read(const QString &folder, const Limits &limits)
{
    Reading reading;
    const QString path = fileURL(folder);
    PrivateFile::Content opened;
    const int fd = PrivateFile::openForReading(path, opened);
    if (opened.status == PrivateFile::Content::Status::missing)
        return reading;
    try {
        if (fd < 0) {
            throw Unreadable{opened.status == PrivateFile::Content::Status::notRegular ? QStringLiteral("not a regular file")
                                                                                       : opened.error};
        }
        struct stat info{};
        if (::fstat(fd, &info) != 0)
            throw Unreadable{QString::fromLocal8Bit(std::strerror(errno))};
        // An empty file held nothing worth keeping: it reads as an empty conversation.
        if (info.st_size > 0) {
            TailReader in(fd, qint64(info.st_size));
            std::vector<Element> elements = newestElements(in, limits.messages, limits.shortenedBytes);
            // Newest first, whole while the budget lasts.
            qint64 budget = limits.wholeBytes;
            bool shortening = false;
            for (Element &element : elements) {
                const qint64 size = element.end - element.start;
                element.shortened = size > budget && !element.longStrings.empty();
                qint64 taken = size;
                if (element.shortened) {
                    shortening = true;
                    for (const auto &[textStart, textEnd] : element.longStrings)
                        taken -= (textEnd - textStart) - limits.shortenedBytes;
                }
                budget = std::max<qint64>(0, budget - taken);
            }
            // The next save writes what is read: the file as it was stays beside it. Where it
            // cannot, the messages are read whole rather than lost.
            if (shortening) {
                reading.kept = SetAside::keep(path, QStringLiteral("full"));
                if (reading.kept.isEmpty()) {
                    for (Element &element : elements)
                        element.shortened = false;
                }
            }
            reading.messages.reserve(qsizetype(elements.size()));
            for (auto element = elements.crbegin(); element != elements.crend(); ++element) {
                qint64 storedBytes = 0;
                reading.messages.append(decodeElement(in, *element, limits.shortenedBytes, &storedBytes));
                if (element->shortened)
                    reading.shortened.append({reading.messages.size() - 1, storedBytes});
            }
            if (reading.shortened.isEmpty())
                reading.kept.clear();
        }
        ::close(fd);
    } catch (const Unreadable &unreadable) {
        if (fd >= 0)
            ::close(fd);
        reading = Reading();
        reading.problem = unreadable.why;
        reading.setAside = SetAside::moveAside(path);
    }
    return reading;
}

QList<PersistedMessage> ChatHistoryStore::load(const QString &folder)
{
    return read(folder).messages;
}

void ChatHistoryStore::save(const QList<PersistedMessage> &messages, const QString &folder)
{
    const QList<PersistedMessage> kept = messages.size() > maxMessages ? messages.last(maxMessages) : messages;
    QByteArray bytes;
    try {
        bytes = Json::encode(kept, JsonStyle::compact);
    } catch (const std::exception &) {
        return;
    }
    PrivateFile::writeAtomically(fileURL(folder), bytes);
}

void ChatHistoryStore::clear(const QString &folder)
{
    save({}, folder);
}

QString ChatHistoryStore::keepWhole(const QList<PersistedMessage> &messages, const QDateTime &now, const QString &folder)
{
    QByteArray bytes;
    try {
        bytes = Json::encode(messages, JsonStyle::compact);
    } catch (const std::exception &) {
        return {};
    }
    return SetAside::keepBytes(fileURL(folder), QStringLiteral("kept"), bytes, now);
}

} // namespace orvanta
