#pragma once
// Tests of the whole main window in this process: a window and its core on
// the test's program folder, boxes answered from a script, probes answered
// by a scripted dispatcher, and a close at the end that asks nothing.
#include "Config.h"
#include "LanguageUnit.h"
#include "MainCore.h"
#include "MainFormUnit.h"
#include "ScriptedDispatcher.h"
#include "ScriptedUiHost.h"
#include "TestUtil.h"
#include "UiTestUtil.h"
#include "Wiring.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <memory>

namespace uitest {

class TMainWindowTest : public TCoreTest
{
protected:
    // The standard device pictures, as the program folder has them.
    void CopyPictures()
    {
        const QString images = QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Images");
        QDirIterator it(images, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            box_.write(QStringLiteral("Images/") + QDir(images).relativeFilePath(file), testutil::readBytes(file));
        }
    }
    // The window and its core, started on the program folder.
    void OpenWindow()
    {
        form_ = std::make_unique<TQuorvelMainForm>();
        core_ = std::make_unique<TQuorvelMainCore>(form_.get(), false);
        Wiring::Wire(*core_, form_.get());
        core_->SetRunFolder(box_.runFolder());
        core_->SetDispatcher(&dispatcher_);
        ASSERT_TRUE(core_->FormCreate());
        // The one-time offer of the demonstration comes half a second after
        // the window shows: it is taken as answered unless a test asks for it.
        if (!OfferDemo)
            Config::Values().DemoAsked = true;
    }
    bool OfferDemo = false;
    // Closes a window still open, saying No to every question and answering
    // the probes still out so that the close waits for nothing.
    void CloseWindow()
    {
        if (core_ && !IsClosing()) {
            host_.Choices.assign(8, IUiHost::TAnswer::No);
            dispatcher_.AnswerAll(core_->Cycle());
            core_->actExitExecute();
            PumpUntil([] { return IsClosing(); });
        }
        if (core_)
            Wiring::Unwire(*core_, form_.get());
        core_.reset();
        form_.reset();
    }

    TScriptedUiHost host_;
    TScriptedDispatcher dispatcher_;
    std::unique_ptr<TQuorvelMainForm> form_;
    std::unique_ptr<TQuorvelMainCore> core_;
};

// Window tests that choose a language: the table they leave behind is the
// built-in one they found, with none of their texts.
class TLanguageWindowTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TCoreTest::SetUp();
        SetUiHost(&host_);
        hadTable_ = Strings != nullptr;
    }
    void TearDown() override
    {
        CloseWindow();
        LanguageUnit::Destroy();
        if (hadTable_)
            LanguageUnit::Init();
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
    bool hadTable_ = false;
};

} // namespace uitest
