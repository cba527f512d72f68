#include "GuiElement/GuiElementNativeTreeView1.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "UiWin32/PixUiImageList.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Gui");

const GuiElementNativeTraits TreeViewTraits{u"<Gui Native Tree View element>", u"GuiElementNativeTreeView1", 100, 200,
                                            0xFFFFFF, true, true, true, true};

// A path element keeps at most this many units of an item's text.
constexpr size_t PathElementUnits = 191;

// The texts from a top-level item down to the remembered item.
using RememberedItem = std::vector<std::u16string>;

bool SameText(const WChar* a, const std::u16string& b) { return a != nullptr && b == a; }

class GuiElementNativeTreeView1 final : public GuiElementNativeElement,
                                        public PixGuiElementTreeView,
                                        public PixUiTreeViewUser
{
public:
    GuiElementNativeTreeView1() : GuiElementNativeElement(TreeViewTraits) {}

    // --- PixGuiElementTreeView
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    void setGuiElementTreeViewUser(PixGuiElementTreeViewUser* user) override { treeUser_ = user; }
    void setCheckBoxes(bool on) override
    {
        if (tree_ != nullptr)
            tree_->setCheckBoxes(on);
    }
    bool checkBoxes() override { return tree_ != nullptr && tree_->checkBoxes(); }
    UiTreeViewItemId insertItem(const WChar* text, int image, int selectedImage, UiTreeViewItemId parent, int value,
                                UiTreeViewItemId after) override
    {
        return controlRuns()
                   ? tree_->insertItem(text != nullptr ? text : u"", image, selectedImage, parent, value, after)
                   : 0;
    }
    void removeItem(UiTreeViewItemId item) override
    {
        if (controlRuns())
            tree_->deleteItem(item);
    }
    void removeAllItems() override
    {
        if (controlRuns())
            tree_->deleteAllItems();
    }
    UiTreeViewItemId firstChild(UiTreeViewItemId item) override { return controlRuns() ? tree_->firstChild(item) : 0; }
    UiTreeViewItemId nextSibling(UiTreeViewItemId item) override
    {
        return controlRuns() && item != 0 ? tree_->nextSibling(item) : 0;
    }
    UiTreeViewItemId previousSibling(UiTreeViewItemId item) override
    {
        return controlRuns() && item != 0 ? tree_->previousSibling(item) : 0;
    }
    UiTreeViewItemId parentItem(UiTreeViewItemId item) override
    {
        return controlRuns() && item != 0 ? tree_->parentItem(item) : 0;
    }
    int itemValue(UiTreeViewItemId item) override { return controlRuns() ? tree_->itemData(item) : 0; }
    void setImageList(PixGuiElementImageList* list) override
    {
        normal_.link.set(list);
        if (tree_ != nullptr)
            tree_->setImageList(normal_.link.platformList());
    }
    PixGuiElementImageList* imageList() override { return normal_.link.list(); }
    void setStateImageList(PixGuiElementImageList* list) override
    {
        state_.link.set(list);
        if (tree_ != nullptr)
            tree_->setStateImageList(state_.link.platformList());
    }
    PixGuiElementImageList* stateImageList() override { return state_.link.list(); }
    UiTreeViewItemId selectedItem() override { return controlRuns() ? tree_->selectedItem() : 0; }
    void selectItem(UiTreeViewItemId item) override
    {
        if (tree_ == nullptr)
            return;
        if (item == 0)
            item = tree_->firstChild(0);
        if (item != 0)
            tree_->selectItem(item);
    }
    void setItemCheckBox(UiTreeViewItemId item, bool shown) override
    {
        if (tree_ != nullptr)
            tree_->setItemCheckBox(item, shown);
    }
    bool itemChecked(UiTreeViewItemId item) override { return tree_ != nullptr && tree_->itemChecked(item); }
    bool itemExpanded(UiTreeViewItemId item) override { return tree_ != nullptr && tree_->itemExpanded(item); }
    void expandItem(UiTreeViewItemId item, bool expand) override
    {
        if (tree_ != nullptr)
            tree_->expandItem(item, expand);
    }
    void setItemImages(UiTreeViewItemId item, int image, int selectedImage) override
    {
        if (tree_ != nullptr && normal_.link.list() != nullptr)
            tree_->setItemImages(item, image, selectedImage);
    }
    void setItemText(UiTreeViewItemId item, const WChar* text) override
    {
        if (tree_ != nullptr)
            tree_->setItemText(item, text != nullptr ? text : u"");
    }
    const WChar* itemText(UiTreeViewItemId item) override { return tree_ != nullptr ? tree_->itemText(item) : nullptr; }
    void editItemLabel(UiTreeViewItemId item) override
    {
        if (tree_ != nullptr)
            tree_->editItemLabel(item);
    }
    void rememberTreeState() override
    {
        FidInnerScope entry(this);
        expansions_.clear();
        selection_.clear();
        if (!controlRuns())
            return;
        if (UiTreeViewItemId selected = tree_->selectedItem())
            selection_ = pathOf(selected);
        // Only the first top-level item's subtree is walked.
        if (UiTreeViewItemId first = tree_->firstChild(0))
            rememberExpanded(first);
    }
    void restoreTreeState() override
    {
        FidInnerScope entry(this);
        std::vector<RememberedItem> expansions;
        expansions.swap(expansions_);
        RememberedItem selection;
        selection.swap(selection_);
        if (!controlRuns())
            return;
        for (const RememberedItem& path : expansions)
            if (UiTreeViewItemId item = find(path))
                tree_->expandItem(item, true);
        if (!selection.empty())
            if (UiTreeViewItemId item = find(selection))
                tree_->selectItem(item);
    }
    PoXmlElement* treeStateXml(UiTreeViewItemId item) override
    {
        FidInnerScope entry(this);
        PoXmlElement* root = NewXmlElement();
        root->setTag(u"SSOSR");
        if (!controlRuns())
            return root;
        const UiTreeViewItemId selected = tree_->selectedItem();
        // Iteratively, in tree order: a stack of (item, the element its "I" goes into).
        std::vector<std::pair<UiTreeViewItemId, PoXmlElement*>> stack;
        pushChildren(stack, item, root);
        while (!stack.empty()) {
            auto [at, parent] = stack.back();
            stack.pop_back();
            PoXmlElement* i = NewXmlElement(parent, u"I", u"");
            if (tree_->itemExpanded(at))
                NewXmlElement(i, u"E", u"");
            if (at == selected)
                NewXmlElement(i, u"S", u"");
            const WChar* text = tree_->itemText(at);
            NewXmlElement(i, u"N", u"%ls", text != nullptr ? text : u"");
            pushChildren(stack, at, i);
        }
        return root;
    }
    void applyTreeStateXml(const PoXmlElement* element, UiTreeViewItemId item) override
    {
        FidInnerScope entry(this);
        if (element == nullptr || !controlRuns())
            return;
        int count = 0;
        bool logged = false;
        apply(element, item, 1, count, logged);
    }
    void setTreeViewRunMode(int mode) override
    {
        storeRunMode(mode);
        if (tree_ != nullptr)
            tree_->setTreeViewRunMode(static_cast<RunMode>(mode));
    }
    int treeViewRunMode() override { return elementRunMode(); }

    // --- PixUiTreeViewUser: passed through.
    void onSelectionChanged(UiTreeViewItemId newItem, UiTreeViewItemId oldItem) override
    {
        FidInnerScope entry(this);
        if (treeUser_ != nullptr)
            treeUser_->onTreeViewSelectionChanged(newItem, oldItem);
    }
    void onItemExpanding(UiTreeViewItemId item) override
    {
        FidInnerScope entry(this);
        if (treeUser_ != nullptr)
            treeUser_->onTreeViewItemExpanding(item);
    }
    bool canEditLabel(UiTreeViewItemId item) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr && treeUser_->onTreeViewBeginLabelEdit(item);
    }
    bool onLabelEdited(UiTreeViewItemId item, const WChar* text) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr && treeUser_->onTreeViewEndLabelEdit(item, text);
    }
    bool onKeyPressed(int keyCode) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr && treeUser_->onTreeViewDeleteKey(keyCode);
    }
    UiDropDescription describeDrop(UiTreeViewItemId target, int position, int flag) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr ? treeUser_->treeViewDragSourceQuery(target, position, flag) : nullptr;
    }
    bool canDrag(UiTreeViewItemId item) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr && treeUser_->treeViewCanBeginDrag(item) != 0;
    }
    bool canDrop(UiDropDescription description) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr && treeUser_->treeViewCanDrop(description) != 0;
    }
    int dropItems(UiDropDescription description) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr ? treeUser_->treeViewDrop(description) : 0;
    }
    void onDragFinished(UiTreeViewItemId item, int result) override
    {
        FidInnerScope entry(this);
        if (treeUser_ != nullptr)
            treeUser_->onTreeViewDragSourceDone(item, result);
    }
    int onItemDoubleClicked(UiTreeViewItemId item) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr ? treeUser_->onTreeViewItemDoubleClicked(item) : 0;
    }
    int onItemClicked(UiTreeViewItemId item) override
    {
        FidInnerScope entry(this);
        return treeUser_ != nullptr ? treeUser_->onTreeViewItemClicked(item) : 0;
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        tree_ = constructor->newUiTreeView();
        if (tree_ == nullptr)
            return nullptr;
        tree_->setUiTreeViewUser(this);
        applyFontSetButSize();
        return tree_;
    }
    void releaseControl() override
    {
        tree_->releaseUiTreeView();
        tree_ = nullptr;
    }
    void applyFont(GuiElementFontField field) override
    {
        switch (field) {
        case GuiElementFontField::Name:
            tree_->setFontName(font_.name);
            break;
        case GuiElementFontField::Attributes:
            tree_->setFontAttributes(font_.attributes);
            break;
        case GuiElementFontField::PointSize:
            tree_->setFontPointSize(font_.pointSize);
            break;
        case GuiElementFontField::Alignment:
            tree_->setFontAlignment(font_.alignment);
            break;
        case GuiElementFontField::Color:
            tree_->setFontColor(static_cast<u32>(font_.color));
            break;
        case GuiElementFontField::BackgroundColor:
            tree_->setFontBackgroundColor(static_cast<u32>(font_.backgroundColor));
            break;
        case GuiElementFontField::AntiAlias:
            tree_->setFontUseAntiAliasStrings(font_.antiAlias);
            break;
        }
    }
    void focusControl(bool focus) override { tree_->setKeyboardFocus(focus); }
    PixUiControlPlacement* controlPlacement() override
    {
        return dynamic_cast<PixUiWin32Control*>(static_cast<PixUiControlGeometry*>(tree_))->placement();
    }
    void releaseExtras() override
    {
        normal_.link.set(nullptr);
        state_.link.set(nullptr);
        expansions_.clear();
        selection_.clear();
    }
    void clearExtras() override { treeUser_ = nullptr; }

private:
    // One registration per image list, so that the list that ends is the one cleared.
    struct ListUser final : PixGuiElementImageListUser
    {
        ListUser(GuiElementNativeTreeView1* owner, bool state) : owner(owner), state(state) {}
        void onImageListChanged() override { owner->redraw(); }
        void onImageListDestroyed() override
        {
            link.forget();
            if (owner->tree_ == nullptr)
                return;
            if (state)
                owner->tree_->setStateImageList(nullptr);
            else
                owner->tree_->setImageList(nullptr);
        }
        GuiElementNativeTreeView1* owner;
        bool state;
        GuiElementImageListLink link{this};
    };

    ~GuiElementNativeTreeView1() override = default;

    std::u16string textOf(UiTreeViewItemId item)
    {
        const WChar* text = tree_->itemText(item);
        std::u16string s = text != nullptr ? text : u"";
        if (s.size() > PathElementUnits)
            s.resize(PathElementUnits);
        return s;
    }
    RememberedItem pathOf(UiTreeViewItemId item)
    {
        RememberedItem path;
        for (; item != 0; item = tree_->parentItem(item))
            path.insert(path.begin(), textOf(item));
        return path;
    }
    void rememberExpanded(UiTreeViewItemId top)
    {
        std::vector<UiTreeViewItemId> stack{top};
        while (!stack.empty()) {
            const UiTreeViewItemId item = stack.back();
            stack.pop_back();
            if (!tree_->itemExpanded(item))
                continue;
            expansions_.push_back(pathOf(item));
            std::vector<UiTreeViewItemId> children;
            for (UiTreeViewItemId c = tree_->firstChild(item); c != 0; c = tree_->nextSibling(c))
                children.push_back(c);
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    // The first top-level item must match the first element; each further element names a child.
    UiTreeViewItemId find(const RememberedItem& path)
    {
        UiTreeViewItemId item = tree_->firstChild(0);
        if (item == 0 || path.empty() || WcsicmpU(textOf(item).c_str(), path[0].c_str()) != 0)
            return 0;
        for (size_t i = 1; i < path.size() && item != 0; ++i) {
            UiTreeViewItemId c = tree_->firstChild(item);
            while (c != 0 && WcsicmpU(textOf(c).c_str(), path[i].c_str()) != 0)
                c = tree_->nextSibling(c);
            item = c;
        }
        return item;
    }
    void pushChildren(std::vector<std::pair<UiTreeViewItemId, PoXmlElement*>>& stack, UiTreeViewItemId item,
                      PoXmlElement* into)
    {
        std::vector<UiTreeViewItemId> children;
        for (UiTreeViewItemId c = tree_->firstChild(item); c != 0; c = tree_->nextSibling(c))
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, into);
    }
    // Searches item's children for the exact text, from start to the end, then from the first up
    // to start.
    UiTreeViewItemId findChild(UiTreeViewItemId item, UiTreeViewItemId start, const WChar* text)
    {
        for (UiTreeViewItemId c = start; c != 0; c = tree_->nextSibling(c))
            if (SameText(text, textOf(c)))
                return c;
        for (UiTreeViewItemId c = tree_->firstChild(item); c != 0 && c != start; c = tree_->nextSibling(c))
            if (SameText(text, textOf(c)))
                return c;
        return 0;
    }
    void apply(const PoXmlElement* element, UiTreeViewItemId item, int depth, int& count, bool& logged)
    {
        if (depth > GuiElementTreeStateMaxDepth) {
            skip(logged, u"GuiElementNativeTreeView1::applyTreeStateXml - deeper than %d levels, skipped\n",
                 GuiElementTreeStateMaxDepth);
            return;
        }
        UiTreeViewItemId start = tree_->firstChild(item);
        for (const PoXmlElement* i = element->firstChild(); i != nullptr; i = i->nextSibling()) {
            const WChar* tag = i->tag();
            if (tag == nullptr || std::u16string_view(tag) != u"I")
                continue;
            if (++count > GuiElementTreeStateMaxItems) {
                skip(logged, u"GuiElementNativeTreeView1::applyTreeStateXml - more than %d items, the rest skipped\n",
                     GuiElementTreeStateMaxItems);
                return;
            }
            const PoXmlElement* name = i->nthTagElement(u"N", 0);
            const WChar* text = name != nullptr ? name->stringValue() : nullptr;
            if (text == nullptr)
                text = u"";
            const UiTreeViewItemId found = findChild(item, start, text);
            if (found == 0)
                continue;
            tree_->expandItem(found, i->numChildren(u"E") > 0);
            if (i->numChildren(u"S") > 0)
                tree_->selectItem(found);
            apply(i, found, depth + 1, count, logged);
            if (count > GuiElementTreeStateMaxItems)
                return;
            start = found;
        }
    }
    static void skip(bool& logged, const WChar* format, int bound)
    {
        if (logged)
            return;
        logged = true;
        ZLOG(sLog, 4, format, bound);
    }

    PixUiTreeView* tree_ = nullptr;
    PixGuiElementTreeViewUser* treeUser_ = nullptr;
    ListUser normal_{this, false};
    ListUser state_{this, true};
    std::vector<RememberedItem> expansions_;
    RememberedItem selection_;
};

bool MakeNativeTreeView(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementNativeTreeView1)();
    return GuiElementNativeMade<PixGuiElementTreeView>(element, element, services, made);
}

const bool sNativeTreeViewMaker = (GuiElementSetMaker(GuiElementMakerSlot::NativeTreeView, MakeNativeTreeView), true);

}  // namespace
