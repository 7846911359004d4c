// A job whose retention rules the window has no boxes for yet: opened and saved again, it keeps
// them.
#include "FormFixture.h"

namespace {

class RetentionKept : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }
};

TEST_F(RetentionKept, ASavedJobKeepsTheRulesItWasOpenedWith) {
    FTree.Dir("d");
    FTree.File("in.job", "[Directories]\r\n" + FTree.Path("d") + "\r\n\r\n[FileNameMasks]\r\n*.tar\r\n\r\n[Options]\r\n"
                         "RecursiveDirs=0\r\nPreviewMode=0\r\n\r\n[Purgell Settings]\r\nKeepNewest=7\r\nMaxTotal=100m\r\n"
                         "MinFree=10%\r\nAgeBy=atime\r\n");
    FDialogs.OpenPaths.push_back(Q(FTree.Path("in.job")));
    TriggerMenu(QStringLiteral("miOpen"));
    FDialogs.SavePaths.push_back(Q(FTree.Path("out.job")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the save succeeds";
    const std::string saved = ReadWholeFile(FTree.Path("out.job"));
    EXPECT_NE(saved.find("\r\nKeepNewest=7\r\nMaxTotal=100m\r\nMinFree=10%\r\nAgeBy=atime\r\n"), std::string::npos) << saved;
}

}  // namespace
