#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace orvanta {

// One piece of a message's text: prose for the structured Markdown view, or fenced code for a
// code block.
struct MessageSegment
{
    QUuid id;                        // new for every segment of every split
    bool isCode = false;
    std::optional<QString> language; // only on code whose first line names one
    QString content;
};

} // namespace orvanta
