/*
 * Lets the user edit the custom hash recipe and runs it on a text. While the panel is open,
 * listBox2 holds the working steps and label22 their formula, and the stored table stays
 * unchanged. Only button18_Click writes the steps back, where the next getcustomized call finds
 * them.
 */
#include "app/form1.h"

#include "hashing/recipe.h"
#include "store/schema.h"

QStringList Form1::recipeSteps() const
{
    QStringList steps;
    if (const sigil::Table* recipe = defaults.table(sigil::kRecipeTable)) {
        steps.reserve(recipe->rowCount());
        for (int r = 0; r < recipe->rowCount(); ++r)
            steps.append(recipe->columnCount() > 0 ? recipe->text(r, 0) : QString());
    }
    return steps;
}

QString Form1::getcustomized(const QString& input) const
{
    // Read afresh at every call, so a recipe stored by the editor applies from the next OK on.
    return sigil::evaluateRecipe(recipeSteps(), input);
}

void Form1::menuItem8_Click()
{
    listBox2->clear();
    const QStringList steps = recipeSteps();
    listBox2->addItems(steps);
    label22->setText(sigil::recipeFormula(steps));
    panel4->setVisible(true);
    panel4->dockFill();
}

void Form1::button16_Click()
{
    const int selected = listBox1->selectedIndex();
    if (selected < 0)
        return;
    const QString step = listBox1->item(selected)->text();
    listBox2->addItem(step);
    // The newest step is outermost, so the old formula is simply wrapped: adding SHA1 to
    // MD5(Input) gives SHA1(MD5(Input)).
    label22->setText(sigil::wrapFormula(step, label22->text()));
}

void Form1::button17_Click()
{
    const int selected = listBox2->selectedIndex();
    if (selected < 0)
        return;
    listBox2->removeFirst(listBox2->item(selected)->text());
    // A removed step may sit anywhere inside the formula, so it is rebuilt.
    label22->setText(sigil::recipeFormula(listBox2->texts()));
}

void Form1::button18_Click()
{
    sigil::Table* recipe = defaults.table(sigil::kRecipeTable);
    if (recipe) {
        recipe->clearRows();
        for (const QString& step : listBox2->texts())
            recipe->appendRow({step});
    }
    panel4->setVisible(false);
}
