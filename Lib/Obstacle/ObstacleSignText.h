// The text of a sign: the sign script named by the obstacle, loaded into the engine of the
// obstacle's domain, reports the sign's size and whether it may be edited; the faces it is painted
// on come from the model's "signtop", "signright" and "sign" nodes (numbered from 0, the plain
// names standing for 0), or one default face.
#pragma once

#include "GuiElement/GuiElementScriptDrivenContainer.h"
#include "Math/Triple.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class Obstacle;
class ObstacleTrampoline;
class PixRenderer;
class PixTaskRequest;
struct SkeletonJointTemplate;

// One rectangle of the sign in the model's frame; the corners follow the layout.
struct ObstacleSignFace
{
    Triple topLeft{0, 0, 0};
    Triple topRight{0, 0, 0};
    Triple bottomLeft{0, 0, 0};
    Triple bottomRight{0, 0, 0};
    Triple centre{0, 0, 0};
    Triple up{0, 1, 0};
    Triple right{1, 0, 0};
    // Where the centre stands in the world after the last update.
    Triple world{0, 0, 0};
};

// Beyond this distance from the camera the sign is not drawn.
constexpr double ObstacleSignDrawDistance = 150.0;

// The width and height a sign has until its script reports them.
constexpr double ObstacleSignDefaultWidth = 6.0;
constexpr double ObstacleSignDefaultHeight = 3.0;

// The sign's script is also its painter's: the script-driven container paints the slot texts into
// a texture, which the faces show.
class ObstacleSignText final : public PixScriptEngineUser, public PixGuiElementScriptDrivenContainerUser
{
public:
    explicit ObstacleSignText(Obstacle* obstacle);
    // Cancels a pending load; releases the container.
    ~ObstacleSignText();
    ObstacleSignText(const ObstacleSignText&) = delete;
    ObstacleSignText& operator=(const ObstacleSignText&) = delete;

    // The faces from the model's nodes (joints in the skeleton's order, parents first), then laid
    // out and updated.
    void facesFromModel(const SkeletonJointTemplate* joints, u32 count);
    void addFace(const Triple& centre, const Triple& up, const Triple& right);
    // The corners of every face from its centre, directions and the sign's size.
    void layOutFaces();
    // The faces' world places, the centre and the radius, from the sign instance's pose (unless
    // valid and not forced).
    void updateFaces(bool force);
    // Loads the obstacle's sign script through engine (a held script is let go first).
    void loadScript(PixScriptEngine* engine);

    const std::vector<ObstacleSignFace>& faces() const { return faces_; }
    double width() const { return width_; }
    double height() const { return height_; }
    const Triple& centre() const { return centre_; }
    double radius() const { return radius_; }
    bool faceValid() const { return faceValid_ != 0; }
    // The script ran and reported a valid width and height.
    bool ready() const { return ready_ != 0; }
    // What the script says (true when it says nothing).
    bool editable() const { return editable_ != 0; }
    const StringId& scriptName() const { return scriptName_; }

    // The painted surface, with the script ready: what "shown" means for the menu and the buttons.
    bool shown();
    PoGuiElementScriptDrivenContainer* container() const { return container_; }
    // A slot's text changed: the painter builds the surface again with the texts as they are.
    void slotChanged();
    // The container paints what changed (each step of the obstacle).
    void step();
    // Draws each face as a quad of the painted texture at the sign instance, nearer than
    // ObstacleSignDrawDistance to eye.
    void render(PixRenderer* renderer, const Triple& eye);

    // --- PixGuiElementScriptDrivenContainerUser: the text of slot n ("" when unset) ---
    const WChar* nthConfigurationString(int n) override;

    // --- PixScriptEngineUser ---
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

private:
    void scriptLoaded(const StringId& name);
    Triple signPosition(ObstacleTrampoline* t);
    void resetScript();

    Obstacle* obstacle_;
    PoGuiElementScriptDrivenContainer* container_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    u8 faceValid_ = 0;
    u8 held_ = 0;
    StringId scriptName_;
    u8 ready_ = 0;
    u8 editable_ = 1;
    std::vector<ObstacleSignFace> faces_;
    double width_ = ObstacleSignDefaultWidth;
    double height_ = ObstacleSignDefaultHeight;
    Triple centre_{0, 0, 0};
    double radius_ = 0.0;
};
