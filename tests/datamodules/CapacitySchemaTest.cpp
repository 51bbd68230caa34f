// The capacity schema read strictly, and what the back end's schema says of a save whose answer was
// lost: stored as sent (the new rows under ids nobody knew), not stored (as loaded), or neither.
#include "programme/uCapacitySchema.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

std::optional<TCapacitySchema> Read(const char* json)
{
    return CapacitySchemaOf(QJsonDocument::fromJson(json).object());
}

} // namespace

TEST(CapacitySchema, ARowThatDoesNotReadWholeIsNoSchema)
{
    const std::optional<TCapacitySchema> read =
        Read(R"({"capacities":[{"id":"11","rankId":1,"capacityGroupId":2,"count":10,"countInternet":null}]})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (TCapacitySchema{{11, 1, 2, 10, 0}}));
    EXPECT_EQ(Read(R"({"capacities":[]})"), std::optional<TCapacitySchema>(TCapacitySchema{}));
    for (const char* json : {R"({})", R"({"capacities":{}})", R"({"capacities":[{"rankId":1,"capacityGroupId":2}]})",
                             R"({"capacities":[{"id":1.5,"rankId":1,"capacityGroupId":2}]})",
                             R"({"capacities":[{"id":1,"rankId":1,"capacityGroupId":2,"count":"veel"}]})",
                             R"({"capacities":[7]})"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(Read(json).has_value());
    }
}

TEST(CapacitySchema, ALostSaveIsFoundByWhatTheBackEndHoldsNow)
{
    const TCapacitySchema before{{11, 1, 2, 10, 4}, {12, 2, 3, 5, 0}};
    // Row 11 changed, row 12 deleted, a row added.
    const TCapacitySchema sent{{11, 1, 2, 20, 4}, {0, 2, 3, 7, 0}};
    const struct {
        const char* Name;
        TCapacitySchema Now;
        TLookUpFound Found;
    } cases[] = {
        {"stored, the new row under a new id", {{11, 1, 2, 20, 4}, {31, 2, 3, 7, 0}}, TLookUpFound::Done},
        {"stored, in another order", {{31, 2, 3, 7, 0}, {11, 1, 2, 20, 4}}, TLookUpFound::Done},
        {"not stored", {{12, 2, 3, 5, 0}, {11, 1, 2, 10, 4}}, TLookUpFound::NotDone},
        {"the new row twice", {{11, 1, 2, 20, 4}, {31, 2, 3, 7, 0}, {32, 2, 3, 7, 0}}, TLookUpFound::NotKnown},
        {"the new row under a deleted row's id", {{11, 1, 2, 20, 4}, {12, 2, 3, 7, 0}}, TLookUpFound::NotKnown},
        {"changed by someone else", {{11, 1, 2, 99, 4}, {12, 2, 3, 5, 0}}, TLookUpFound::NotKnown},
        {"emptied", {}, TLookUpFound::NotKnown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CapacitySaveFound(before, sent, c.Now), c.Found);
    }
    // An emptied schema sent: stored when the back end holds none.
    EXPECT_EQ(CapacitySaveFound(before, {}, {}), TLookUpFound::Done);
}
