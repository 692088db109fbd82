#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FrameKeeper.h"

using namespace Orvane::Core;

namespace {

// An item that counts how often it was made and let go.
struct CountedItem : FrameKeeper::Item {
    explicit CountedItem(FrameKeeper* owner) : keeper(owner) {}
    ~CountedItem() override { keeper->forget(this); }
    void letGo() override {
        made = false;
        ++letGoes;
    }
    // Draws with the item: makes it when it was let go.
    void draw(int64_t bytes) {
        if (!made) {
            made = true;
            ++makes;
        }
        keeper->use(this, bytes);
    }
    FrameKeeper* keeper;
    bool made = false;
    int makes = 0;
    int letGoes = 0;
};

// Draws `items` in order once per frame, each in a scope of its own (a layer
// draw), for `frames` frames.
void drawFrames(FrameKeeper& keeper, std::vector<std::unique_ptr<CountedItem>>& items, int frames,
                int64_t bytes) {
    for (int f = 0; f < frames; ++f) {
        FrameKeeper::FrameScope frame(&keeper);
        for (auto& item : items) {
            FrameKeeper::Scope scope(&keeper);
            item->draw(bytes);
        }
    }
}

std::vector<std::unique_ptr<CountedItem>> makeItems(FrameKeeper& keeper, int count) {
    std::vector<std::unique_ptr<CountedItem>> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(std::make_unique<CountedItem>(&keeper));
    }
    return items;
}

TEST(FrameKeeperTest, ARepeatingOrderRemakesOnlyWhatDidNotFit) {
    // Room for 10 of 17 items drawn in the same order every frame: letting
    // the least recently used go would make all 17 again on every frame.
    FrameKeeper keeper(10 * 100);
    auto items = makeItems(keeper, 17);
    drawFrames(keeper, items, 1, 100);
    for (int f = 0; f < 20; ++f) {
        int before = 0;
        for (auto& item : items) {
            before += item->makes;
        }
        drawFrames(keeper, items, 1, 100);
        int after = 0;
        for (auto& item : items) {
            after += item->makes;
        }
        // The 7 that did not fit, and at most one more.
        EXPECT_LE(after - before, 8) << "frame " << f;
        EXPECT_LE(keeper.heldBytes(), keeper.budget());
    }
}

TEST(FrameKeeperTest, EverythingThatFitsIsMadeOnce) {
    FrameKeeper keeper(17 * 100);
    auto items = makeItems(keeper, 17);
    drawFrames(keeper, items, 10, 100);
    for (auto& item : items) {
        EXPECT_EQ(item->makes, 1);
    }
    EXPECT_EQ(keeper.letGoCount(), 0u);
}

TEST(FrameKeeperTest, WhatTheLastFrameDidNotUseGoesFirst) {
    FrameKeeper keeper(3 * 100);
    auto items = makeItems(keeper, 4);
    auto frame = [&](std::vector<int> drawn) {
        FrameKeeper::FrameScope scope(&keeper);
        for (int i : drawn) {
            items[i]->draw(100);
        }
    };
    frame({0, 1, 2});
    frame({1, 2});
    // Item 0, which the last frame did not use, goes for item 3.
    frame({3});
    EXPECT_FALSE(keeper.holds(items[0].get()));
    EXPECT_TRUE(keeper.holds(items[1].get()));
    EXPECT_TRUE(keeper.holds(items[2].get()));
    // Inside a frame, what it is done with goes before what the last frame
    // used and this one has not reached yet.
    frame({1, 2, 3});
    frame({1, 0});
    EXPECT_FALSE(keeper.holds(items[1].get()));
    EXPECT_TRUE(keeper.holds(items[2].get()));
    EXPECT_TRUE(keeper.holds(items[3].get()));
}

TEST(FrameKeeperTest, PinnedItemsStayPastTheBudgetUntilTheirDrawEnds) {
    FrameKeeper keeper(100);
    auto items = makeItems(keeper, 3);
    {
        FrameKeeper::FrameScope frame(&keeper);
        FrameKeeper::Scope draw(&keeper);
        for (auto& item : items) {
            item->draw(100);
        }
        // One draw uses all three at once: none is let go while it runs.
        EXPECT_EQ(keeper.heldBytes(), 300);
        for (auto& item : items) {
            EXPECT_EQ(item->letGoes, 0);
        }
    }
    // The frame over, the held bytes fit again.
    EXPECT_LE(keeper.heldBytes(), 100);
}

TEST(FrameKeeperTest, AnItemThatSaysItIsBusyIsPassedOverUntilItIsNot) {
    // Outside any scope (a drawing its holder guards itself, such as the
    // composition being drawn): trims pass the busy item and let go of the
    // others, and take it once it is free again.
    struct BusyItem : CountedItem {
        using CountedItem::CountedItem;
        bool canLetGoNow() const override { return !busy; }
        bool busy = true;
    };
    FrameKeeper keeper(100);
    BusyItem busy(&keeper);
    auto others = makeItems(keeper, 2);
    {
        FrameKeeper::FrameScope frame(&keeper);
        busy.draw(100);
        others[0]->draw(100);
        others[1]->draw(100);
    }
    EXPECT_EQ(busy.letGoes, 0);
    EXPECT_TRUE(keeper.holds(&busy));
    EXPECT_EQ(others[0]->letGoes + others[1]->letGoes, 2);
    EXPECT_EQ(keeper.heldBytes(), 100);
    // Still busy past the budget: it stays, the keeper holds more than the
    // budget until it is free.
    keeper.setBudget(50);
    EXPECT_TRUE(keeper.holds(&busy));
    busy.busy = false;
    keeper.trim();
    EXPECT_EQ(busy.letGoes, 1);
    EXPECT_EQ(keeper.heldBytes(), 0);
}

TEST(FrameKeeperTest, AnItemThatGoesAwayIsForgotten) {
    FrameKeeper keeper(1000);
    {
        auto items = makeItems(keeper, 2);
        FrameKeeper::Scope draw(&keeper);
        items[0]->draw(400);
        items[1]->draw(400);
    }
    EXPECT_EQ(keeper.heldBytes(), 0);
    EXPECT_EQ(keeper.heldCount(), 0u);
    // Lowering the budget lets go at once.
    auto item = std::make_unique<CountedItem>(&keeper);
    item->draw(600);
    keeper.setBudget(500);
    EXPECT_EQ(item->letGoes, 1);
    EXPECT_EQ(keeper.heldBytes(), 0);
}

// An item whose letGo destroys another item taken by the same trim (a
// reader owning the frames it decoded) leaves that one uncalled; resize
// changes what an item keeps without counting a use.
TEST(FrameKeeperTest, AnItemGoneWithItsOwnerIsNotLetGoAgain) {
    struct Owner : CountedItem {
        using CountedItem::CountedItem;
        void letGo() override {
            CountedItem::letGo();
            child.reset();
        }
        std::unique_ptr<CountedItem> child;
    };
    FrameKeeper keeper(1000);
    Owner owner(&keeper);
    owner.child = std::make_unique<CountedItem>(&keeper);
    CountedItem other(&keeper);
    {
        FrameKeeper::FrameScope frame(&keeper);
        owner.draw(300);
        owner.child->draw(300);
        other.draw(100);
    }
    keeper.resize(&other, 200);
    EXPECT_EQ(keeper.heldBytes(), 800);
    {
        // Two frames on: the owner and its child, used first, go first.
        FrameKeeper::FrameScope skipped(&keeper);
    }
    FrameKeeper::FrameScope frame(&keeper);
    CountedItem big(&keeper);
    big.draw(700);
    EXPECT_EQ(owner.letGoes, 1);
    EXPECT_EQ(owner.child, nullptr);
    EXPECT_EQ(other.letGoes, 0) << "resized, not used: still after the owner";
    EXPECT_EQ(keeper.heldBytes(), 900);
    keeper.resize(&other, 0);
    EXPECT_FALSE(keeper.holds(&other));
}

// Items costly to make again (clips' decoders) that this frame or the last
// one uses are their own need, whatever their count: the budget lets go of
// every cheap item instead and does not count them. No longer used, they go
// for the budget after the cheap ones, and past their count. Read-ahead may
// make one only while the costly items' bytes fit the budget.
TEST(FrameKeeperTest, CostlyItemsInUseStayWhateverTheirCount) {
    struct Costly : CountedItem {
        using CountedItem::CountedItem;
        bool costlyToRemake() const override { return true; }
    };
    FrameKeeper keeper(500);
    keeper.setMaxCostlyItems(2);
    Costly decoderA(&keeper);
    CountedItem texture(&keeper);
    Costly decoderB(&keeper);
    CountedItem picture(&keeper);
    {
        FrameKeeper::FrameScope frame(&keeper);
        decoderA.draw(600);
        texture.draw(300);
        decoderB.draw(600);
        picture.draw(300);
        // The decoders alone pass the budget: the cheap items go, the
        // decoders stay.
        EXPECT_EQ(texture.letGoes, 1);
        EXPECT_EQ(picture.letGoes, 0);
        EXPECT_EQ(decoderA.letGoes + decoderB.letGoes, 0);
        // A third decoder passes the count: all three are shown, all stay.
        Costly decoderC(&keeper);
        decoderC.draw(600);
        EXPECT_EQ(decoderA.letGoes + decoderB.letGoes + decoderC.letGoes, 0);
        EXPECT_EQ(keeper.costlyBytes(), 1800);
        EXPECT_TRUE(keeper.hasRoomForCostly(&decoderA, 600));
        Costly decoderD(&keeper);
        EXPECT_FALSE(keeper.hasRoomForCostly(&decoderD, 600));
    }
    {
        FrameKeeper keeperWithRoom(2000);
        Costly held(&keeperWithRoom);
        held.draw(600);
        Costly next(&keeperWithRoom);
        EXPECT_TRUE(keeperWithRoom.hasRoomForCostly(&next, 600));
        EXPECT_FALSE(keeperWithRoom.hasRoomForCostly(&next, 1500));
    }
    {
        // Two frames on, no frame uses decoder A: it goes for the budget,
        // after the cheap picture.
        FrameKeeper::FrameScope skipped(&keeper);
        decoderB.draw(600);
    }
    FrameKeeper::FrameScope frame(&keeper);
    CountedItem big(&keeper);
    big.draw(700);
    EXPECT_EQ(picture.letGoes, 1);
    EXPECT_EQ(decoderA.letGoes, 1);
    EXPECT_EQ(decoderB.letGoes, 0) << "shown by the last frame";
    EXPECT_EQ(keeper.heldBytes(), 1300);
}

// A holder that may read on another thread (a preloader's worker) records
// its use there; only the thread drawing the frame lets go, and on it the
// use counts as any other.
TEST(FrameKeeperTest, HoldLetsGoOnlyOnTheDrawingThread) {
    FrameKeeper keeper(100);
    auto items = makeItems(keeper, 3);
    FrameKeeper::FrameScope frame(&keeper);
    items[0]->draw(100);
    std::thread worker([&] {
        items[1]->made = true;
        keeper.hold(items[1].get(), 100);
    });
    worker.join();
    // Past the budget, but nothing was let go on the worker.
    EXPECT_EQ(keeper.heldBytes(), 200);
    EXPECT_EQ(keeper.letGoCount(), 0u);
    // On the drawing thread a hold lets go as a use does.
    items[2]->made = true;
    keeper.hold(items[2].get(), 100);
    EXPECT_TRUE(keeper.holds(items[2].get()));
    EXPECT_LE(keeper.heldBytes(), 100);
    EXPECT_EQ(keeper.letGoCount(), 2u);
}

} // namespace
