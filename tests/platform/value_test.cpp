#include "platform/foundation/value.hpp"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
