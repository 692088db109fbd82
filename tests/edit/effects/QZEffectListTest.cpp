// What the five effect lists of a track share: where an add puts the effect,
// what they refuse, and the empty list's document. Each kind's differences
// are its row in EffectListKinds.h.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../EditJson.h"
#include "EffectListKinds.h"

using namespace QZEdit;
namespace Lists = QZEdit::Test::EffectLists;

template <class List> class QZEffectListTest : public QZEdit::Test::EffectLists::ListFixture<List> {};

TYPED_TEST_SUITE(QZEffectListTest, Lists::All, Lists::Names);

TYPED_TEST(QZEffectListTest, AddsAtTheGivenPosition) {
    QZMediaTrackImpl* track = this->track;
    TypeParam& kind = this->kind;
    // 0 inserts in front; past the end and negative positions append.
    const struct {
        int index;
        int at;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        typename TypeParam::Manager manager(track);
        auto* a = kind.add(manager, -1);
        auto* b = kind.add(manager, -1);
        auto* added = kind.add(manager, c.index);
        ASSERT_TRUE(a != nullptr && b != nullptr && added != nullptr);
        std::vector<typename TypeParam::Public*> list;
        TypeParam::list(manager, list);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[static_cast<size_t>(c.at)], added);
    }
    typename TypeParam::Manager manager(track);
    EXPECT_EQ(kind.addRefused(manager, this->dir), nullptr);
    EXPECT_EQ(kind.addCopyOfNothing(manager), nullptr);
    EXPECT_EQ(manager.count(), 0u);
    EXPECT_EQ(QZEdit::Test::jsonOf(manager), std::string(R"({")") + TypeParam::kJsonKey + R"(":[]})");
}
