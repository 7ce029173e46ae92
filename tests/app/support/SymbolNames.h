#pragma once

#include <QStringList>

namespace orvanta::test {

// Every symbol name the views draw, by view. A view that starts using another symbol adds it
// here and to the symbol table.
inline QStringList symbolNamesUsedByViews()
{
    return {
        // main window: sidebar tabs, drop highlight, top bar, update pill
        QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("folder"),
        QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("sparkles"),
        QStringLiteral("gearshape"), QStringLiteral("arrow.down.doc.fill"), QStringLiteral("sidebar.left"),
        QStringLiteral("checkmark"), QStringLiteral("doc.on.doc"), QStringLiteral("plus"),
        QStringLiteral("arrow.triangle.2.circlepath.circle.fill"),
        // message bubbles and system badges
        QStringLiteral("checkmark.circle.fill"), QStringLiteral("arrow.triangle.2.circlepath"),
        QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("doc.text.fill"),
        // composer
        QStringLiteral("mic.slash.fill"), QStringLiteral("paperclip"), QStringLiteral("folder.badge.gearshape"),
        QStringLiteral("stop.fill"), QStringLiteral("waveform"), QStringLiteral("arrow.up"),
        QStringLiteral("doc.fill"), QStringLiteral("xmark.circle.fill"),
        // menu-bar label and popover
        QStringLiteral("hare.fill"), QStringLiteral("ellipsis"), QStringLiteral("speaker.wave.2.fill"),
        QStringLiteral("bubble.left.and.bubble.right.fill"), QStringLiteral("gearshape.fill"),
        QStringLiteral("questionmark.circle.fill"), QStringLiteral("arrow.up.right"), QStringLiteral("power"),
        // brand mark, engine boot screen, voice mode
        QStringLiteral("hexagon"), QStringLiteral("arrow.clockwise"), QStringLiteral("chevron.left"),
        QStringLiteral("stop.circle.fill"), QStringLiteral("mic.fill"),
        // memories browser and memory detail
        QStringLiteral("magnifyingglass"), QStringLiteral("xmark"), QStringLiteral("brain.head.profile"),
        QStringLiteral("person.fill"),
        // vault browser and file icons
        QStringLiteral("doc.on.doc.fill"), QStringLiteral("bolt.shield.fill"), QStringLiteral("internaldrive.fill"),
        QStringLiteral("trash"), QStringLiteral("tray"), QStringLiteral("square.text.square.fill"),
        QStringLiteral("doc.plaintext.fill"), QStringLiteral("tablecells.fill"), QStringLiteral("doc.richtext.fill"),
        // onboarding
        QStringLiteral("arrow.right"), QStringLiteral("cpu"), QStringLiteral("arrow.down.circle.fill"),
        QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("camera.viewfinder"),
        QStringLiteral("minus.circle.fill"),
        // settings
        QStringLiteral("person.crop.circle"), QStringLiteral("chevron.up.chevron.down"), QStringLiteral("folder.fill"),
        QStringLiteral("cpu.fill"), QStringLiteral("chevron.right"),
        // capabilities pane
        QStringLiteral("puzzlepiece.extension"), QStringLiteral("globe"), QStringLiteral("camera"),
        QStringLiteral("arrow.up.forward.app"), QStringLiteral("video.slash"),
    };
}

} // namespace orvanta::test
