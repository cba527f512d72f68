-- Compatibility rules of the client on Linux. Each problem found is a flag number the graphics
-- start-up acts on; only the graphics interface's availability is judged here.
gScriptVersion = "3.0.0.0"

function DoCompatibilityCheck()
    gProblemsFound = {}
    -- There is no Direct3D 8 on this platform: OpenGL is the graphics interface.
    tinsert(gProblemsFound, 6010)
end

function GetProblemInfo()
    gProblemArea = 1
    gProblemActions = {0, 0, 0}
    gProblemDesc = ""
    gProblemDetails = ""
    if gProblemId == 6010 then
        gProblemDesc = "Direct3D 8 is not available on this system"
        gProblemDetails = "The client draws with OpenGL."
    end
end
