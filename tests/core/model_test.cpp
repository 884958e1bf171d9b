#include "model/tags.h"

#include <gtest/gtest.h>

using namespace vellumark;

TEST(Tags, EmptyRecordsCompareEqual) { EXPECT_EQ(Tags(), Tags()); }
