#pragma once

namespace orvanta {

class OrvantaApp;

// The app's start, in the order it runs: run() up to the window shown and later launches
// served, then what waits for the window's first frame (afterFirstFrame()). Both read top to
// bottom. Before it, main() has claimed the single instance and made the QApplication;
// OrvantaApp::start() runs it once.
//
// The order keeps the GUI thread's work up to the first frame small: the stored conversation is
// read on a worker while this thread makes the model; the symbol font is in the font database
// before any text exists; the language is settled before the window's texts are made; what the
// first frame does not show waits for it. Plain Qt calls throughout: nothing here depends on how
// Qt or the C library work inside.
class StartupSequence
{
public:
    explicit StartupSequence(OrvantaApp &app);

    // False when the main window cannot be loaded.
    bool run();

private:
    // Runs on the event loop's next turn after the first frame: the frame's signal comes from
    // inside the render loop, which ends the frame only when its handlers return.
    static void afterFirstFrame(OrvantaApp &app);

    OrvantaApp &m_app;
};

} // namespace orvanta
