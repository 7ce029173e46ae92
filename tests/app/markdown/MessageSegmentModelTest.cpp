// The pieces of a message's text for its bubble: prose and fenced code, one row each, changed
// row by row as the text grows.
#include "OrvantaTest.h"

#include "MessageSegmentModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class MessageSegmentModelTest : public orvanta::test::OrvantaTest
{
};

TEST_F(MessageSegmentModelTest, AGrowingTextChangesOnlyTheLastPiece)
{
    orvanta::MessageSegmentModel model;
    QSignalSpy blank(&model, &orvanta::MessageSegmentModel::blankChanged);
    QSignalSpy empty(&model, &orvanta::MessageSegmentModel::emptyChanged);
    EXPECT_TRUE(model.blank());
    EXPECT_TRUE(model.empty());

    // A lone space makes the text non-empty but keeps it blank, so only emptyChanged fires.
    model.setText(QStringLiteral(" "));
    EXPECT_EQ(empty.size(), 1);
    EXPECT_TRUE(model.blank());
    EXPECT_EQ(blank.size(), 0);
    // An unclosed fence still makes its own row: one prose row and one code row.
    model.setText(QStringLiteral("Mira:\n```py\nprint"));
    EXPECT_FALSE(model.blank());
    EXPECT_EQ(blank.size(), 1);
    ASSERT_EQ(model.rowCount(), 2);

    // These spies start after setup, so they count only the later updates.
    QSignalSpy changed(&model, &orvanta::MessageSegmentModel::dataChanged);
    QSignalSpy inserted(&model, &orvanta::MessageSegmentModel::rowsInserted);
    QSignalSpy removed(&model, &orvanta::MessageSegmentModel::rowsRemoved);
    // Growing the open fence resends just row 1; row 0 sends no dataChanged.
    model.setText(QStringLiteral("Mira:\n```py\nprint(1)"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    // Closing the fence and adding prose inserts one row; the code row, its text unchanged, gets
    // no dataChanged, and its label comes from "py".
    model.setText(QStringLiteral("Mira:\n```py\nprint(1)\n```\nListo"));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.data(model.index(2), orvanta::MessageSegmentModel::ContentRole).toString(), QStringLiteral("Listo"));
    EXPECT_EQ(model.data(model.index(1), orvanta::MessageSegmentModel::LanguageLabelRole).toString(), QStringLiteral("PY"));
    // Shrinking back to prose drops both later rows in one removal, while empty and blank keep
    // their counts.
    model.setText(QStringLiteral("Mira"));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(empty.size(), 1);
    EXPECT_EQ(blank.size(), 1);
}

} // namespace
