// The state as the views see it: the singletons, the value types and AppModel's properties,
// read and written from QML through a real engine.
#include "AppModel.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "StateTesting.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// Builds small QML objects in a real QQmlEngine that imports the Orvanta module and checks the
// state from the views' side. The fixture's create() wraps a body in a QtObject and can hand an
// AppModel in as a required property. One test reads the L10n and Theme singletons, then changes
// them from C++ and expects the QML bindings to follow while C++ keeps ownership. The other test
// reads AppModel's properties and calls QML functions that write back, checking the model, the
// bound properties and the personality file on disk.
class QmlStateTest : public test::StateTest
{
protected:
    // Builds `body` (the inside of a QtObject that imports Orvanta) with `model` as its
    // required property; fails the test on any error.
    std::unique_ptr<QObject> create(const QByteArray &body, AppModel *model = nullptr)
    {
        // The Orvanta module is found under the resource root, so this path must be added before
        // the component compiles its imports.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The required property is declared only when a model is given. If it were declared
        // without a value, creation would fail.
        const QByteArray required = model ? "required property AppModel model\n" : "";
        component.setData("import QtQuick\nimport Orvanta\nQtObject {\n" + required + body + "\n}\n", QUrl());
        // A required property has to be set at creation, before any binding runs, so the model
        // goes in through the initial properties and is not set afterwards.
        std::unique_ptr<QObject> object(
            model ? component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}})
                  : component.create());
        // On failure the object is null and errorString holds the QML errors. The caller's
        // ASSERT_TRUE then stops the test before anything dereferences it.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }

    // Each test destroys its created objects before the fixture is torn down, so the engine
    // outlives everything it built.
    QQmlEngine engine;
};

TEST_F(QmlStateTest, SingletonsAreTheProcessWideInstances)
{
    // Set before creation so the bindings' first evaluation reads Spanish.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // In "thinking", reading L10n.code with the comma operator makes the binding depend on the
    // language code, so it re-evaluates when the language switches below.
    const auto object = create(R"(
        property string code: L10n.code
        property bool spanish: L10n.isSpanish
        property string thinking: (L10n.code, L10n.stateLabel(KavrinState.Thinking))
        property string notes: L10n.localizedNotes("Fast", undefined)
        property string prompt: L10n.defaultSystemPrompt("Nova")
        property color background: Theme.bg
        property color stroke: Theme.stroke
        property int snappy: Theme.snappy.duration
        property bool breathes: Theme.breathe.repeats
        property bool reduce: Theme.reduceMotion
        property font title: Theme.display(28, Font.DemiBold)
        property NumberAnimation animation: NumberAnimation { duration: Theme.voice.duration; easing: Theme.voice.easing }
    )");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("code").toString(), QStringLiteral("es"));
    EXPECT_TRUE(object->property("spanish").toBool());
    EXPECT_EQ(object->property("thinking").toString(), QStringLiteral("Pensando…"));
    EXPECT_EQ(object->property("notes").toString(), QStringLiteral("Fast"));
    EXPECT_TRUE(object->property("prompt").toString().startsWith(QStringLiteral("Eres Nova, ")));
    EXPECT_EQ(object->property("background").value<QColor>(), OrvantaTheme::bg());
    EXPECT_EQ(object->property("stroke").value<QColor>(), OrvantaTheme::stroke());
    EXPECT_EQ(object->property("snappy").toInt(), 280);
    EXPECT_TRUE(object->property("breathes").toBool());
    EXPECT_FALSE(object->property("reduce").toBool());
    const QFont title = object->property("title").value<QFont>();
    EXPECT_EQ(title.pixelSize(), 28);
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    auto *animation = object->property("animation").value<QObject *>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->property("duration").toInt(), 550);
    EXPECT_EQ(animation->property("easing").value<QEasingCurve>(), OrvantaTheme::voice().easing);

    // Bindings follow the singletons.
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    OrvantaTheme::shared().setReduceMotion(true);
    // The singletons' change signals re-run the bindings, so reading right after the switch
    // already shows English and the new reduceMotion value.
    EXPECT_EQ(object->property("thinking").toString(), QStringLiteral("Thinking…"));
    EXPECT_TRUE(object->property("reduce").toBool());
    // The engine never owns them.
    EXPECT_EQ(QQmlEngine::objectOwnership(&OrvantaL10n::shared()), QQmlEngine::CppOwnership);
    EXPECT_EQ(QQmlEngine::objectOwnership(&OrvantaTheme::shared()), QQmlEngine::CppOwnership);
}

TEST_F(QmlStateTest, ViewsReadTheModelAndWriteWhatTheyOwn)
{
    const auto model = makeModel();
    ChatMessage hello(ChatMessage::Role::robot, QStringLiteral("Hola"));
    model->messages()->append(hello);
    // noHealth and noStatus read members that AppModel does not expose to QML, which evaluate to
    // undefined.
    const auto object = create(R"(
        property bool idle: model.state === KavrinState.Idle
        property string stepLine: model.stepLine
        property string name: model.personality.name
        property string occupation: model.userProfile.occupation
        property int count: model.messages.count
        property bool noHealth: model.health === undefined
        property bool noStatus: model.updateStatusMessage === undefined
        property bool webSearch: model.isWebSearchEnabled
        function rename(name) { model.personality.name = name; return model.savePersonality() }
        function describe(job) { model.userProfile.occupation = job }
        function type(text) { model.draft = text }
    )",
                               model.get());
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->property("idle").toBool());
    EXPECT_EQ(object->property("stepLine").toString(), QStringLiteral("Ready"));
    EXPECT_EQ(object->property("name").toString(), QStringLiteral("Orvanta"));
    EXPECT_EQ(object->property("count").toInt(), 1);
    EXPECT_TRUE(object->property("noHealth").toBool());
    EXPECT_TRUE(object->property("noStatus").toBool());
    EXPECT_TRUE(object->property("webSearch").toBool());

    // Functions declared in QML take and return QVariant, so the call passes its argument and
    // receives the result that way.
    QVariant saved;
    ASSERT_TRUE(QMetaObject::invokeMethod(object.get(), "rename", Q_RETURN_ARG(QVariant, saved),
                                          Q_ARG(QVariant, QStringLiteral("Nova"))));
    EXPECT_TRUE(saved.toBool());
    EXPECT_EQ(model->personality().name, QStringLiteral("Nova"));
    EXPECT_EQ(object->property("name").toString(), QStringLiteral("Nova"));
    // rename saves through the model, so the new name has to reach the personality file as well as
    // both views of it.
    EXPECT_TRUE(readFile(personalityPath()).contains("\"name\":\"Nova\""));

    ASSERT_TRUE(QMetaObject::invokeMethod(object.get(), "describe", Q_ARG(QVariant, QStringLiteral("enfermera"))));
    EXPECT_EQ(model->userProfile().occupation, QStringLiteral("enfermera"));
    EXPECT_EQ(object->property("occupation").toString(), QStringLiteral("enfermera"));

    ASSERT_TRUE(QMetaObject::invokeMethod(object.get(), "type", Q_ARG(QVariant, QStringLiteral("¿Hola?"))));
    EXPECT_EQ(model->draft(), QStringLiteral("¿Hola?"));

    // A message appended from C++ reaches the QML count binding through the list model's signals.
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Hi")));
    EXPECT_EQ(object->property("count").toInt(), 2);
}

} // namespace
