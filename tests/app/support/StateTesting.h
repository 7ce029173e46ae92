#pragma once

#include "AppModel.h"

#include "OrvantaTest.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <memory>

namespace orvanta::test {

// A state object in the test home: a machine that reads "PC · Test Processor 9000 · 16 GB" (and
// has no GPU until putGpu()), a fixed clock, a desktop with the given languages, an engine
// address where nothing answers.
class StateTest : public OrvantaTest
{
protected:
    void SetUp() override;

    // 2026-03-05 14:07:09.900 UTC.
    static QDateTime fixedNow();
    static QString machineLine() { return QStringLiteral("PC \u00B7 Test Processor 9000 \u00B7 16 GB"); }
    // Gives the test machine a GPU (an AMD card as the kernel lists it), for states made after.
    static void putGpu();

    AppModel::Options options(const QStringList &preferredLanguages = {QStringLiteral("en-US")}) const;
    std::unique_ptr<AppModel> makeModel(const QStringList &preferredLanguages = {QStringLiteral("en-US")}) const;

    QString supportDir() const;
    QString personalityPath() const { return supportDir() + QStringLiteral("/personality.json"); }
    QString profilePath() const { return supportDir() + QStringLiteral("/user_discovery.json"); }
    // The files set aside next to `path` ("<name>.corrupt-…").
    static QStringList setAside(const QString &path);
    static QFile::Permissions mode(const QString &path);

    static QByteArray personalityJson(const QString &name, const QString &prompt);
};

} // namespace orvanta::test
