// The queue of keys alone: first in, first out, whether it runs empty
// between keys or not.
#include "console/key_queue.h"

#include <gtest/gtest.h>

namespace kalmentro {
namespace {

Key character(char c) { return {Key::Kind::Character, c}; }

TEST(KeyQueueTest, KeysComeOutInTheOrderTheyWentIn)
{
    KeyQueue queue;
    EXPECT_TRUE(queue.empty());
    queue.push(character('a'));
    queue.push(character('b'));
    EXPECT_EQ(queue.take(), character('a'));
    queue.push(character('c')); // while one is still waiting
    EXPECT_EQ(queue.take(), character('b'));
    EXPECT_EQ(queue.take(), character('c'));
    EXPECT_TRUE(queue.empty());
    queue.push(Key{Key::Kind::Enter}); // after it ran empty
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(queue.take(), Key{Key::Kind::Enter});
    EXPECT_TRUE(queue.empty());
}

TEST(KeyQueueTest, ClearForgetsTheKeysNotYetTaken)
{
    KeyQueue queue;
    queue.push(character('a'));
    queue.push(character('b'));
    EXPECT_EQ(queue.take(), character('a'));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    queue.push(character('c'));
    EXPECT_EQ(queue.take(), character('c'));
}

} // namespace
} // namespace kalmentro
