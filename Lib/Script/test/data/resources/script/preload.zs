-- Loaded once into the system state, then frozen.
PreloadGreeting = "hello from preload"
Shared = { value = 1, nested = { deep = 2 } }
Shared.self = Shared
Shared.nested.back = Shared
function PreloadDouble(x)
    return x * 2
end
