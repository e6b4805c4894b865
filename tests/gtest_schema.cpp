// The schema: the names of the tables and columns of the data file, where the columns stand, and the
// fresh store a window starts from.
#include "store/schema.h"
#include "store/table.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

using sigil::freshStore;
using sigil::Store;

const QStringList kProgramColumns{"Program", "Code", "MD5", "TwoMD5", "SHA1", "SHA256", "SHA384", "SHA512", "MXH"};

// The file format names the tables and columns exactly so: other programs read and write these files.
TEST(Schema, FreshStoreHasTheFormatsTablesAndColumns)
{
    const Store store = freshStore();
    ASSERT_EQ(store.tables().size(), 2u);
    EXPECT_EQ(store.tables()[0].name(), QStringLiteral("programs"));
    EXPECT_EQ(store.tables()[0].columns(), kProgramColumns);
    EXPECT_EQ(store.tables()[1].name(), QStringLiteral("customized"));
    EXPECT_EQ(store.tables()[1].columns(), QStringList{"Hash"});
    EXPECT_EQ(store.tables()[0].columns().indexOf("SHA1"), sigil::column::Sha1);
    EXPECT_EQ(store.tables()[0].columns().indexOf("MXH"), sigil::column::Mxh);
    EXPECT_EQ(sigil::digestColumnNames(), (QStringList{"SHA1", "SHA256", "SHA384", "SHA512", "MXH"}));
}

} // namespace
