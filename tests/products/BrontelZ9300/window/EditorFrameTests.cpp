#include "Z9300WindowFixture.h"

TEST_F (Z9300WindowFixture, NewEditorOpensAtHalfSize)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 540);
}
