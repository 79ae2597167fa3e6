// The property sheet and dialog data exchange: pages created when first
// shown, checks on leaving a page and on OK, the caller's pages handed back,
// and the exchange helpers' loading, saving and refusals.

#include "platform/ui/PropertySheet.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <clocale>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using platform::Control;
using platform::Ddx;
using platform::PropertyPage;
using platform::PropertySheet;

namespace {

// A page with one number field (id 100) that must be 1..9, counting its calls.
class NumberPage : public PropertyPage
{
public:
    // The field is built in the constructor, so Edit() is valid even before the sheet has created
    // the page.
    NumberPage(const char* title, int templateId) : PropertyPage(title, templateId)
    {
        auto* layout = new QVBoxLayout(this);
        auto* edit = new QLineEdit(this);
        platform::SetControlId(edit, 100);
        layout->addWidget(edit);
    }
    // Counts the creation, then lets the base class do its part, after which the field shows
    // value. The count has to stay at 1 when the page is shown again.
    void OnInitDialog() override
    {
        ++inits;
        PropertyPage::OnInitDialog();
    }
    // With save true the field is read into value, otherwise value is written to the field. A
    // refused input returns false but is still counted, so saves counts attempts and not
    // successes.
    bool DoDataExchange(bool save) override
    {
        (save ? saves : loads)++;
        return Ddx(*this, save).Int(100, value, 1, 9).Ok();
    }
    QLineEdit* Edit() { return Control<QLineEdit>(this, 100); }

    // 5 lies within 1..9, so an untouched page can be left without a prompt.
    int value = 5;
    int inits = 0;
    int loads = 0;
    int saves = 0;
};

struct Sheet
{
    NumberPage first{"First", 301};
    NumberPage second{"Second", 302};
    NumberPage third{"Third", 303};
    // Declared after the pages, so it is destroyed before them. It is held by pointer so that a
    // test can destroy it earlier.
    std::unique_ptr<PropertySheet> sheet;

    Sheet()
    {
        sheet = std::make_unique<PropertySheet>("Caption", "sheet");
        sheet->AddPage(first);
        sheet->AddPage(second);
        sheet->AddPage(third);
    }
};

// Returns the dialog's result right after the click. When OK is refused the dialog stays open and
// the result is not Accepted.
int PressOk(QDialog& dialog)
{
    Control<QPushButton>(&dialog, platform::IDOK)->click();
    return dialog.result();
}

} // namespace

TEST(PropertySheetTest, PagesAreCreatedWhenFirstShownAndReloadedLater)
{
    Sheet s;
    EXPECT_EQ(s.sheet->objectName(), "sheet");
    EXPECT_EQ(s.sheet->windowTitle(), "Caption");
    EXPECT_EQ(s.sheet->Tabs()->count(), 3);
    EXPECT_EQ(s.sheet->Tabs()->tabText(1), "Second");
    EXPECT_EQ(s.second.objectName(), "302");
    EXPECT_EQ(s.first.inits, 0);

    // AddPage has created no page so far; this creates the front page and leaves the others until
    // they are shown.
    s.sheet->OnInitDialog();
    EXPECT_TRUE(s.first.IsCreated());
    EXPECT_EQ(s.first.inits, 1);
    EXPECT_EQ(s.first.Edit()->text(), "5");
    EXPECT_FALSE(s.second.IsCreated());

    s.second.value = 7;
    ASSERT_TRUE(s.sheet->SetActivePage(1));
    EXPECT_EQ(s.first.saves, 1);
    EXPECT_EQ(s.second.inits, 1);
    EXPECT_EQ(s.second.Edit()->text(), "7");

    // Coming back reloads the page from its values.
    s.first.Edit()->setText("3");
    // Field and value now differ on the hidden page. The reload has to take 8 from value, not keep
    // the typed 3, and must not count as a second creation.
    s.first.value = 8;
    ASSERT_TRUE(s.sheet->SetActivePage(0));
    EXPECT_EQ(s.first.inits, 1);
    EXPECT_EQ(s.first.Edit()->text(), "8");
}

TEST(PropertySheetTest, AChosenStartPageIsTheOneCreated)
{
    Sheet s;
    // Called before OnInitDialog, this chooses the page to start with, so the first page is never
    // created.
    ASSERT_TRUE(s.sheet->SetActivePage(2));
    s.sheet->OnInitDialog();
    EXPECT_FALSE(s.first.IsCreated());
    EXPECT_TRUE(s.third.IsCreated());
    EXPECT_EQ(s.sheet->Tabs()->currentIndex(), 2);
}

TEST(PropertySheetTest, AFailingPageStaysInFront)
{
    Sheet s;
    platform::ScriptedPrompts prompts;
    s.sheet->OnInitDialog();
    s.first.Edit()->setText("12");
    // The answer is set up before the tab change that raises the prompt. 12 is above 9, so leaving
    // the page fails, value keeps 5 and the text is selected for retyping.
    prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 1 and 9.");
    s.sheet->Tabs()->setCurrentIndex(1); // a click on the tab
    // QTabWidget switches first and tells afterwards, so both the sheet's own index and that of
    // the tab widget are checked to be back at 0.
    EXPECT_EQ(s.sheet->ActiveIndex(), 0);
    EXPECT_EQ(s.sheet->Tabs()->currentIndex(), 0);
    EXPECT_FALSE(s.second.IsCreated());
    EXPECT_EQ(s.first.value, 5);
    EXPECT_EQ(s.first.Edit()->selectedText(), "12");

    s.first.Edit()->setText("2");
    s.sheet->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(s.sheet->ActiveIndex(), 1);
    EXPECT_EQ(s.first.value, 2);
}

TEST(PropertySheetTest, OkChecksTheFrontPageThenSavesEveryCreatedPage)
{
    Sheet s;
    platform::ScriptedPrompts prompts;
    // The lambda plays the user while RunModal below has the sheet open; the sheet is matched by
    // its object name.
    prompts.ExpectDialog("sheet", [&](QDialog& dialog) {
        EXPECT_TRUE(s.sheet->SetActivePage(1));
        s.first.Edit()->setText("4"); // changed behind the sheet's back: saved at OK
        // 0 is below the lower limit of 1 and this page is in front, so OK is refused here first.
        s.second.Edit()->setText("0");
        prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 1 and 9.");
        EXPECT_NE(PressOk(dialog), QDialog::Accepted);
        s.second.Edit()->setText("6");
        // The other page fails now: it comes to the front and the sheet stays.
        s.first.Edit()->setText("x");
        prompts.Expect("Ormel", platform::IDOK, "Please enter an integer.");
        EXPECT_NE(PressOk(dialog), QDialog::Accepted);
        EXPECT_EQ(s.sheet->ActiveIndex(), 0);
        EXPECT_EQ(s.sheet->Tabs()->currentIndex(), 0);
        s.first.Edit()->setText("4");
        return PressOk(dialog);
    });
    EXPECT_EQ(platform::RunModal(*s.sheet), platform::IDOK);
    EXPECT_EQ(s.first.value, 4);
    EXPECT_EQ(s.second.value, 6);
    // A page that was never shown holds no input, so OK passes it by without a save.
    EXPECT_FALSE(s.third.IsCreated());
    EXPECT_EQ(s.third.saves, 0);
}

TEST(PropertySheetTest, PagesOutliveTheSheet)
{
    Sheet s;
    // The pages are members of Sheet, and a QWidget deletes its children. The sheet has to detach
    // them first, or they would be destroyed twice.
    s.sheet.reset();
    EXPECT_EQ(s.first.parentWidget(), nullptr);
    EXPECT_EQ(s.third.parentWidget(), nullptr);
    EXPECT_NE(s.first.Edit(), nullptr);

    // A page that goes first is simply gone from the sheet.
    auto early = std::make_unique<NumberPage>("Early", 304);
    PropertySheet sheet("Caption", "sheet");
    sheet.AddPage(*early);
    early.reset();
    // The slot of a destroyed page stays and reads as nullptr, so code that walks the pages has to
    // check for null.
    EXPECT_EQ(sheet.PageCount(), 1);
    EXPECT_EQ(sheet.Page(0), nullptr);
}

// --- Data exchange ---

namespace {

struct Form
{
    // Comes first because the other members take it as their parent when they are initialised. It
    // also deletes them, so Form needs no destructor.
    QWidget widget;
    QLineEdit* edit = new QLineEdit(&widget);
    QCheckBox* check = new QCheckBox(&widget);
    QRadioButton* radios[3] = {new QRadioButton(&widget), new QRadioButton(&widget),
                               new QRadioButton(&widget)};
    Form()
    {
        platform::SetControlId(edit, 10);
        platform::SetControlId(check, 11);
        for (int i = 0; i < 3; ++i)
            platform::SetControlId(radios[i], 20 + i);
    }
};

} // namespace

TEST(DdxTest, WholeNumbersReadAsWritten)
{
    struct Case
    {
        const char* text;
        std::optional<int> value;
    };
    // Blanks around the number and a leading plus are accepted, a blank after the sign is not.
    // 2147483647 is the largest 32-bit int; one more has to be refused, not wrapped.
    const Case cases[] = {{"42", 42},
                          {" -7 ", -7},
                          {"+3", 3},
                          {"0", 0},
                          {"", std::nullopt},
                          {"4x", std::nullopt},
                          {"1.5", std::nullopt},
                          {"- 1", std::nullopt},
                          {"2147483647", 2147483647},
                          {"2147483648", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Form form;
        platform::ScriptedPrompts prompts;
        if (!c.value)
            prompts.Expect("Ormel", platform::IDOK, "Please enter an integer.");
        form.edit->setText(c.text);
        // 99 occurs in no row, so a refused text can be seen to have left the variable alone.
        int value = 99;
        Ddx ddx(form.widget, true);
        ddx.Int(10, value);
        EXPECT_EQ(ddx.Ok(), c.value.has_value());
        EXPECT_EQ(value, c.value.value_or(99));
    }
}

TEST(DdxTest, RangeFailureNamesTheLimitsAndStopsThePass)
{
    Form form;
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Please enter a number between -5 and 30.");
    form.edit->setText("31");
    // The box is ticked while checked is 0, so an exchange after the failed Int would show up.
    form.check->setChecked(true);
    int value = 1;
    int checked = 0;
    Ddx ddx(form.widget, true);
    ddx.Int(10, value, -5, 30).Check(11, checked);
    EXPECT_TRUE(ddx.Failed());
    EXPECT_EQ(value, 1);
    EXPECT_EQ(checked, 0); // nothing after the failure is exchanged
    EXPECT_EQ(form.edit->selectedText(), "31");
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

TEST(DdxTest, RealNumbersUseAPointWhateverTheLocale)
{
    // A locale with a decimal comma, where the system has one.
    struct NumericLocale
    {
        // With nullptr setlocale just reports the current name. It is copied into a string because
        // a later setlocale call may overwrite the returned buffer.
        std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        // If the system lacks this locale, the call fails and changes nothing, and the test runs
        // under the current one.
        NumericLocale() { std::setlocale(LC_NUMERIC, "de_DE.utf8"); }
        ~NumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    } locale;
    Form form;
    float f = 1.5f;
    Ddx(form.widget, false).Float(10, f);
    EXPECT_EQ(form.edit->text(), "1.5");
    // As a double, 0.1f is about 0.100000001490116. The text has to be formed with the precision
    // of a float to give "0.1", while the double below shows fifteen digits.
    f = 0.1f;
    Ddx(form.widget, false).Float(10, f);
    EXPECT_EQ(form.edit->text(), "0.1");
    double d = 1.0 / 3.0;
    Ddx(form.widget, false).Float(10, d);
    EXPECT_EQ(form.edit->text(), "0.333333333333333");

    form.edit->setText(" 2.25 ");
    EXPECT_TRUE(Ddx(form.widget, true).Float(10, d).Ok());
    EXPECT_EQ(d, 2.25);

    // "2,5" has to be refused even under a locale with a decimal comma. "nan" and "inf" are here
    // because the C library's number parsing accepts them.
    for (const char* bad : {"2,5", "nan", "inf", "abc", ""}) {
        SCOPED_TRACE(bad);
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDOK, "Please enter a number.");
        form.edit->setText(bad);
        d = 7;
        EXPECT_FALSE(Ddx(form.widget, true).Float(10, d).Ok());
        EXPECT_EQ(d, 7);
    }
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 0 and 1.5.");
    form.edit->setText("1.75");
    EXPECT_FALSE(Ddx(form.widget, true).Float(10, d, 0.0, 1.5).Ok());
}

TEST(DdxTest, FloatWithLimitsShowsShortTextAndRefusesOutside)
{
    Form form;
    float f = 0.8f;
    Ddx(form.widget, false).Float(10, f, 0.0625f, 16.0f);
    EXPECT_EQ(form.edit->text(), "0.8");
    // The limits belong to the range: 16 is accepted and 16.5 further down is refused, leaving f
    // at 16.
    form.edit->setText("16");
    EXPECT_TRUE(Ddx(form.widget, true).Float(10, f, 0.0625f, 16.0f).Ok());
    EXPECT_EQ(f, 16.0f);
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Please enter a number between 0.0625 and 16.");
    form.edit->setText("16.5");
    EXPECT_FALSE(Ddx(form.widget, true).Float(10, f, 0.0625f, 16.0f).Ok());
    EXPECT_EQ(f, 16.0f);
}

TEST(DdxTest, TextChecksAndRadios)
{
    Form form;
    std::string text = "caf\xC3\xA9 <b>";
    Ddx(form.widget, false).Text(10, text);
    EXPECT_EQ(form.edit->text(), QString::fromUtf8("caf\xC3\xA9 <b>"));
    form.edit->setText("new");
    Ddx(form.widget, true).Text(10, text);
    EXPECT_EQ(text, "new");

    int checked = 1;
    Ddx(form.widget, false).Check(11, checked);
    EXPECT_TRUE(form.check->isChecked());
    form.check->setTristate(true);
    // These numbers are not those of Qt::CheckState: here 1 is ticked and 2 is undetermined, while
    // Qt has them the other way round, so a plain cast would swap them.
    checked = 2;
    Ddx(form.widget, false).Check(11, checked);
    EXPECT_EQ(form.check->checkState(), Qt::PartiallyChecked);
    // Reset so that the 2 expected below can come just from the check box.
    checked = 0;
    Ddx(form.widget, true).Check(11, checked);
    EXPECT_EQ(checked, 2);

    // -1 means that no button is chosen. It follows 0 on purpose of coverage: the load has to
    // clear a button that is already set, not just set another one.
    for (int choice : {2, 0, -1, 1}) {
        int value = choice;
        Ddx(form.widget, false).Radio({20, 21, 22}, value);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(form.radios[i]->isChecked(), i == choice) << choice;
        // 99 is no possible choice, so the save has to write the variable even when the answer is
        // -1.
        value = 99;
        Ddx(form.widget, true).Radio({20, 21, 22}, value);
        EXPECT_EQ(value, choice);
        // Qt does not let setChecked(false) clear the checked button of an auto-exclusive group.
        // However the load clears it, the buttons have to be exclusive again afterwards.
        EXPECT_TRUE(form.radios[0]->autoExclusive());
    }
}
