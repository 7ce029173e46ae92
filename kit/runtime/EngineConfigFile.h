#pragma once

#include <QString>

namespace orvanta {

// The engine's own configuration file (~/.pelmora/config/kavrin.json), of which the app
// changes exactly one value: the model file the engine loads, at "profiles" → "kavrin" →
// "model". The file belongs to the engine, so it is never created, and a rewrite keeps every
// other value as it was: numbers keep their exact text (a 64-bit or larger integer is never
// rounded through a double), strings, booleans and nulls their values. The result is written
// pretty-printed with sorted keys, atomically (a crash mid-write leaves the old file whole),
// with the old file's mode, through a symbolic link to the file it points at.
class EngineConfigFile
{
public:
    EngineConfigFile() = delete;

    enum class Outcome {
        written,
        missing,       // no file: nothing is created
        unreadable,    // cannot be opened or read
        malformed,     // not JSON
        notAnObject,   // JSON whose root is not an object
        writeFailed,   // the new text could not be written; the old file is untouched
    };

    // Sets "profiles"."kavrin"."model" to `model`; a "profiles" or "kavrin" value that is not
    // an object is replaced by one.
    static Outcome setActiveModel(const QString &path, const QString &model);
};

} // namespace orvanta
