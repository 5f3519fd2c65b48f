#pragma once

#include "controls/Button.h"
#include "controls/DirectoryListBox.h"
#include "controls/DriveComboBox.h"
#include "controls/Edit.h"
#include "controls/FileListBox.h"
#include "controls/FilterComboBox.h"
#include "controls/Form.h"
#include "controls/Label.h"
#include "controls/Memo.h"
#include "controls/Panel.h"
#include "controls/TabbedNotebook.h"
#include "tagging/TagData.h"

#include <array>

namespace pagewright {

// The wizard's one window: four step pages above a bar with Reset and Exit, the one TagData,
// and a handler for each thing the user does. Handlers stay short; the work is in the tagging.
class TForm1 : public TForm {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // What the steps have confirmed so far.
    const TagData& Tags() const { return tagData_; }

    TTabbedNotebook* TabbedNotebook1;
    TPanel* Panel1;

    // Step 1
    TLabel* Label2;
    TDirectoryListBox* DirectoryListBox1;
    TDriveComboBox* DriveComboBox1;
    TFileListBox* FileListBox1;
    TFilterComboBox* FilterComboBox1;
    TBitBtn* BitBtn3;
    TLabel* Label16;

    // Step 2
    TLabel* Label3;
    TEdit* title1;
    TLabel* Label4;
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
    TEdit *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12;
    TLabel *Label7, *Label8, *Label9, *Label10, *Label11, *Label12;
    TButton* Button1;

    // Step 3
    TLabel* Label13;
    TMemo* Memo1;
    TButton* Button2;
    TLabel* Label17;

    // Step 4
    TLabel* Label15;
    TButton* Button3;
    TLabel* Label18;

    // Bottom bar
    TBitBtn* BitBtn2;
    TLabel* Label1;
    TBitBtn* BitBtn1;

    void FormCreate();
    void FileListBox1Click();
    void BitBtn3Click();
    void DirectoryListBox1Click();
    void DirectoryListBox1Change();
    void FilterComboBox1Click();
    void FilterComboBox1DropDown();
    void Edit1Change();
    void Button1Click();
    void Memo1Change();
    void Button2Click();
    void Button3Click();
    void BitBtn2Click();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void FirstShown() override;

private:
    void CreateStep1(TTabPage* page);
    void CreateStep2(TTabPage* page);
    void CreateStep3(TTabPage* page);
    void CreateStep4(TTabPage* page);
    void CreateBottomBar();
    void NameControls();
    void NameForScreenReaders();
    void ConnectHandlers();
    std::array<TEdit*, 12> KeywordInputs() const;

    TagData tagData_;
    bool shown_ = false;
};

} // namespace pagewright
