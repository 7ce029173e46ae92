#include "vault/FileSecurityGuard.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace orvanta {

namespace {

const QSet<QString> &acceptedExtensions()
{
    static const QSet<QString> extensions = {
        // documents
        QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("csv"),
        QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("xml"), QStringLiteral("json"),
        // images
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
        // audio
        QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aac"),
    };
    return extensions;
}

// Joined to the home folder. Entries without a trailing slash also cover every name that
// merely begins with them (".bash_history", ".bashrc", ".zshrc.local").
const QStringList homeDenials = {
    QStringLiteral("/.ssh/"), QStringLiteral("/.aws/"), QStringLiteral("/.gnupg/"), QStringLiteral("/.config/"),
    QStringLiteral("/.zshrc"), QStringLiteral("/.bash"),
    // Linux secret stores
    QStringLiteral("/.local/share/keyrings/"), QStringLiteral("/.password-store/"), QStringLiteral("/.mozilla/"),
    QStringLiteral("/.netrc"), QStringLiteral("/.git-credentials"),
};

const QStringList systemDenials = {
    QStringLiteral("/etc/"), QStringLiteral("/System/"), QStringLiteral("/Library/Keychains/"),
    QStringLiteral("/private/"), QStringLiteral("/usr/"), QStringLiteral("/bin/"), QStringLiteral("/sbin/"),
    QStringLiteral("/var/"), QStringLiteral("/proc/"), QStringLiteral("/sys/"), QStringLiteral("/dev/"),
    QStringLiteral("/run/"),
};

QString resolvedFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    return FileSecurityGuard::resolveLinks(QDir::cleanPath(folder));
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool isDenied(const QString &path, const FileSecurityGuard::Rules &rules)
{
    for (const QString &prefix : rules.deniedPrefixes) {
        if (!path.startsWith(prefix))
            continue;
        const QString homeInside = withSlash(rules.home);
        // Where the home folder itself lives under a system folder (/var/home on some
        // distributions), that system denial would refuse every file of the user; inside the
        // home folder its own denials apply instead.
        if (homeInside.startsWith(prefix) && path.startsWith(homeInside) && !rules.home.isEmpty())
            continue;
        return true;
    }
    return false;
}

} // namespace

QString FileSecurityGuard::resolveLinks(const QString &cleanAbsolutePath)
{
    const QFileInfo info(cleanAbsolutePath);
    if (info.exists())
        return info.canonicalFilePath();
    if (info.isSymLink())
        return {};
    const qsizetype slash = cleanAbsolutePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return cleanAbsolutePath;
    const QString parent = resolveLinks(cleanAbsolutePath.left(slash));
    if (parent.isEmpty())
        return {};
    return (parent == QLatin1String("/") ? QString() : parent) + cleanAbsolutePath.mid(slash);
}

FileSecurityGuard::Rules FileSecurityGuard::rulesFor(const QString &home, const QStringList &allowedFolders,
                                                     const QString &configHome, const QString &dataHome)
{
    Rules rules;
    rules.home = resolvedFolder(home);
    if (rules.home == QLatin1String("/"))
        rules.home.clear();

    QStringList homes = {rules.home};
    const QString rawHome = QDir::cleanPath(home);
    if (!rawHome.isEmpty() && rawHome != rules.home)
        homes.append(rawHome);
    for (const QString &h : std::as_const(homes)) {
        if (h.isEmpty())
            continue;
        for (const QString &suffix : homeDenials)
            rules.deniedPrefixes.append(h + suffix);
    }
    // The same stores where the XDG variables put them elsewhere.
    const QString config = resolvedFolder(configHome);
    if (!config.isEmpty())
        rules.deniedPrefixes.append(withSlash(config));
    const QString data = resolvedFolder(dataHome);
    if (!data.isEmpty())
        rules.deniedPrefixes.append(withSlash(data) + QStringLiteral("keyrings/"));
    rules.deniedPrefixes.append(systemDenials);
    rules.deniedPrefixes.removeDuplicates();

    const QString homeInside = withSlash(rules.home);
    for (const QString &folder : allowedFolders) {
        const QString resolved = resolvedFolder(folder);
        if (resolved.isEmpty())
            continue;
        // A folder that is the home folder, or holds it, would allow everything.
        const QString prefix = withSlash(resolved);
        if (rules.home.isEmpty() || homeInside.startsWith(prefix))
            continue;
        if (!rules.allowedPrefixes.contains(prefix))
            rules.allowedPrefixes.append(prefix);
    }
    return rules;
}

const FileSecurityGuard::Rules &FileSecurityGuard::currentRules()
{
    static const Rules rules = [] {
        QStringList allowed = Paths::userFolders();
        allowed << Paths::vaultDir() << Paths::pelmoraSupportDir();
        return rulesFor(Paths::home(), allowed, Paths::configHome(), Paths::dataHome());
    }();
    return rules;
}

std::optional<QString> FileSecurityGuard::validate(const QString &url)
{
    return validate(url, currentRules());
}

std::optional<QString> FileSecurityGuard::validate(const QString &url, const Rules &rules)
{
    if (url.isEmpty())
        return std::nullopt;
    // 1. Standardise, then judge the file where its links lead.
    const QString standardised = QDir::cleanPath(QFileInfo(url).absoluteFilePath());
    const QString path = resolveLinks(standardised);
    if (path.isEmpty())
        return std::nullopt;
    return validateResolved(path, rules);
}

std::optional<QString> FileSecurityGuard::validateResolved(const QString &path, const Rules &rules)
{
    // 2. Any ".." left, even inside a name ("notes..pdf").
    if (path.contains(QLatin1String("..")))
        return std::nullopt;
    // 3. Only documents, images and audio.
    if (!acceptedExtensions().contains(Paths::extension(path).toLower()))
        return std::nullopt;
    // 4. Credential stores and system folders, case-sensitively.
    if (isDenied(path, rules))
        return std::nullopt;
    // 5. Only the user's own folders.
    for (const QString &prefix : rules.allowedPrefixes) {
        if (path.startsWith(prefix))
            return path;
    }
    return std::nullopt;
}

} // namespace orvanta
