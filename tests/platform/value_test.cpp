#include "platform/foundation/value.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

TEST(Value, CopiesAreIndependentAtEveryDepth) {
    Value original(Dictionary{{"list", Value(Array{Value(1), Value(2)})},
                              {"inner", Value(Dictionary{{"name", Value("a")}})}});
    Value copy = original;
    copy.mutableDictionary()->get("list")->mutableArray()->push_back(Value(3));
    copy.mutableDictionary()->get("inner")->mutableDictionary()->set("name", Value("b"));
    EXPECT_EQ(original.dictionary()->array("list")->size(), 2u);
    EXPECT_EQ(*original.dictionary()->dictionary("inner")->string("name"), "a");
    EXPECT_EQ(copy.dictionary()->array("list")->size(), 3u);
    EXPECT_EQ(*copy.dictionary()->dictionary("inner")->string("name"), "b");

    // The same through copies of the records that hold the values.
    Dictionary record{{"list", Value(Array{Value(1)})}};
    Dictionary recordCopy = record;
    recordCopy.get("list")->mutableArray()->clear();
    EXPECT_EQ(record.array("list")->size(), 1u);

    Array list{Value(Array{Value(1)})};
    Array listCopy = list;
    listCopy[0].mutableArray()->push_back(Value(2));
    EXPECT_EQ(list[0].array()->size(), 1u);
}

TEST(Value, AnUnsharedContainerChangesInPlace) {
    Value list(Array{Value(1)});
    const Array* before = list.array();
    list.mutableArray()->push_back(Value(2));
    EXPECT_EQ(list.array(), before) << "nothing else holds it: no copy";

    // An adopted container is the Value's own to change: the caller's pointer keeps what it saw.
    auto adopted = std::make_shared<Dictionary>(Dictionary{{"k", Value(1)}});
    Value holder(adopted);
    holder.mutableDictionary()->set("k", Value(2));
    EXPECT_EQ(adopted->get("k")->intValue(), 1);
    EXPECT_EQ(holder.dictionary()->get("k")->intValue(), 2);
}

// A record checked against a plain model through a long run of random sets, overwrites, erases and
// look-ups, growing past the size at which it starts to index its keys and shrinking below it
// again: every key is found, a missing one is not, and the order stays the order of first setting.
TEST(Dictionary, ARecordOfAnySizeFindsEveryKeyInOrder) {
    std::mt19937 random(7);
    for (const int keyRange : {10, 40, 3000}) {
        Dictionary record;
        std::map<std::string, int> model;
        std::vector<std::string> order;
        for (int step = 0; step < 20000; ++step) {
            const std::string key = "key " + std::to_string(random() % keyRange);
            const int action = static_cast<int>(random() % 10);
            if (action < 6) {
                if (!model.count(key)) order.push_back(key);
                model[key] = step;
                record.set(key, Value(step));
            } else if (action < 8) {
                EXPECT_EQ(record.erase(key), model.erase(key) == 1);
                std::erase(order, key);
            } else {
                const Value* found = record.get(key);
                ASSERT_EQ(found != nullptr, model.count(key) == 1) << key;
                if (found) {
                    EXPECT_EQ(found->intValue(), model[key]);
                }
            }
        }
        ASSERT_EQ(record.keys(), order) << "with keys out of " << keyRange;
        const Dictionary copy = record;
        for (const auto& [key, value] : model) EXPECT_EQ(copy.get(key)->intValue(), value) << key;
        EXPECT_EQ(copy, record);
        EXPECT_FALSE(copy.contains("no such key"));
    }
}

// Settings files come from outside and may hold thousands of keys a record: setting a key must not
// search every key before it. A million keys take a fraction of a second; compared pairwise they
// would take most of an hour, and the test would end at its time limit.
TEST(Dictionary, AMillionKeysAreSetWithoutComparingThemPairwise) {
    constexpr int kKeys = 1'000'000;
    Dictionary record;
    for (int i = 0; i < kKeys; ++i) record.set(std::to_string(i), Value(i));
    ASSERT_EQ(record.size(), std::size_t(kKeys));
    for (int i = 0; i < kKeys; i += 9973) EXPECT_EQ(record.get(std::to_string(i))->intValue(), i);
    EXPECT_EQ(record.entries().back().first, std::to_string(kKeys - 1));
}

}  // namespace
