// The job as a plain value: what the engine's setters put in it, what a reset keeps, and that two
// jobs compare equal exactly when every setting does.
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each setter on the engine must show up in the matching field of GetJob(). SetFromDate(45000.75)
// stores 45000, so the time of day is dropped.
TEST(JobTest, TheSettersFillTheJobValue) {
    TTempTree tree;
    TPurgell engine;
    EXPECT_EQ(engine.GetJob(), TJob()) << "a new engine holds the default job";
    engine.AddDirectory(tree.Root());
    engine.AddMask("*.tmp");
    engine.SetRecursive(true);
    engine.SetAdvanced(true);
    engine.SetUseFromDate(true);
    engine.SetFromDate(45000.75);
    engine.SetTrash(true);
    engine.AddExcludeMask("keep*");
    engine.SetLineForm(TLineForm::Short);

    TJob expected;
    expected.Directories.Add(tree.Root());
    expected.Masks.Add("*.tmp");
    expected.Recursive = true;
    expected.Advanced = true;
    expected.UseFromDate = true;
    expected.FromDate = 45000;  // the date part only
    expected.Trash = true;
    expected.Filters.ExcludeMasks = {"keep*"};
    expected.LineForm = TLineForm::Short;
    EXPECT_EQ(engine.GetJob(), expected);
}

TEST(JobTest, ResetKeepsTheBoundsAndTheLineFormOnly) {
    TTempTree tree;
    TPurgell engine;
    engine.AddDirectory(tree.Root());
    engine.AddMask("*");
    engine.SetPreview(true);
    engine.SetAdvanced(true);
    engine.SetUseToDate(true);
    engine.SetToDate(45001);
    engine.SetToTime(0.5);
    engine.SetShowHidden(true);
    engine.SetLineForm(TLineForm::Long);
    // Reset clears the directories, masks, preview, advanced switch and show-hidden filter back to
    // the defaults. It keeps the to-date switch, to-date, to-time and line form.
    engine.Reset();

    TJob expected;
    expected.UseToDate = true;
    expected.ToDate = 45001;
    expected.ToTime = 0.5;
    expected.LineForm = TLineForm::Long;
    EXPECT_EQ(engine.GetJob(), expected);
    // GetUseToDate reports false because Reset turned the advanced switch off, even though the
    // job's UseToDate field stays true.
    EXPECT_FALSE(engine.GetUseToDate()) << "the kept bound is hidden while the advanced switch is off";
}

TEST(JobTest, EverySettingTakesPartInTheComparison) {
    // Each lambda changes one field of a default job. The change must make the job differ from
    // TJob(), so every field takes part in operator==. The filters are changed only through
    // ShowHidden.
    const std::vector<std::pair<const char*, std::function<void(TJob&)>>> changes = {
        {"directories", [](TJob& J) { J.Directories.Add("/a"); }},
        {"masks", [](TJob& J) { J.Masks.Add("*"); }},
        {"recursive", [](TJob& J) { J.Recursive = true; }},
        {"preview", [](TJob& J) { J.Preview = true; }},
        {"advanced", [](TJob& J) { J.Advanced = true; }},
        {"use from date", [](TJob& J) { J.UseFromDate = true; }},
        {"use to date", [](TJob& J) { J.UseToDate = true; }},
        {"from date", [](TJob& J) { J.FromDate = 1; }},
        {"from time", [](TJob& J) { J.FromTime = 0.25; }},
        {"to date", [](TJob& J) { J.ToDate = 1; }},
        {"to time", [](TJob& J) { J.ToTime = 0.25; }},
        {"filters", [](TJob& J) { J.Filters.ShowHidden = true; }},
        {"trash", [](TJob& J) { J.Trash = true; }},
        {"line form", [](TJob& J) { J.LineForm = TLineForm::Long; }},
    };
    for (const auto& [what, change] : changes) {
        TJob changed;
        change(changed);
        EXPECT_NE(changed, TJob()) << "a job with other " << what << " compared equal";
    }
}

TEST(JobTest, LongLinesFollowTheLineFormOrTheAdvancedSwitch) {
    struct TCase {
        TLineForm Form;
        bool Advanced;
        bool Long;
    };
    // AsAdvanced follows the advanced switch; Long and Short decide on their own, whatever the
    // switch says.
    for (const TCase& c : {TCase{TLineForm::AsAdvanced, false, false}, TCase{TLineForm::AsAdvanced, true, true},
                           TCase{TLineForm::Long, false, true}, TCase{TLineForm::Short, true, false}}) {
        TJob job;
        job.LineForm = c.Form;
        job.Advanced = c.Advanced;
        EXPECT_EQ(job.LongLines(), c.Long) << "form " << static_cast<int>(c.Form) << ", advanced " << c.Advanced;
    }
}

}  // namespace
