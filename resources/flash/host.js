// The host side of a movie's page: the channel to the program, requests through the program's
// request monikers, the player, and the command vocabulary for pages that stand in for movies.
(function () {
    'use strict';

    const ownOrigin = location.origin;

    // The page's own files (the player's scripts and code): fetch does not reach the page's scheme.
    function ownFile(url) {
        return new Promise(function (resolve, reject) {
            const xhr = new XMLHttpRequest();
            xhr.open('GET', url.href);
            xhr.responseType = 'arraybuffer';
            xhr.onload = function () {
                resolve(new Response(xhr.response, {
                    status: 200,
                    headers: { 'Content-Type': xhr.getResponseHeader('Content-Type') || 'application/octet-stream' },
                }));
            };
            xhr.onerror = function () { reject(new TypeError('cannot load ' + url.href)); };
            xhr.send();
        });
    }
    const waiting = [];
    const answers = new Map();
    let host = null;
    let nextRequest = 1;
    let player = null;
    let api = null;

    function withHost(call) {
        if (host) call(host); else waiting.push(call);
    }

    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.host;
        host.answer.connect(function (id, status, mime, base64) {
            const pending = answers.get(id);
            if (!pending) return;
            answers.delete(id);
            if (status === 0) {
                pending.reject(new TypeError('request refused'));
                return;
            }
            const text = atob(base64);
            const bytes = new Uint8Array(text.length);
            for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
            pending.resolve(new Response(bytes, { status: status, headers: { 'Content-Type': mime } }));
        });
        while (waiting.length) waiting.shift()(host);
    });

    // Requests of the page's own files go to the page's scheme; every other one goes to the
    // program, which answers it through its request monikers or refuses it.
    window.fetch = function (input, init) {
        const request = input instanceof Request ? input : null;
        const url = new URL(request ? request.url : String(input), document.baseURI);
        if (url.origin === ownOrigin)
            return ownFile(url);
        return new Promise(function (resolve, reject) {
            const id = nextRequest++;
            answers.set(id, { resolve: resolve, reject: reject });
            withHost(function (h) { h.request(id, url.href); });
        });
    };

    function escapeXml(text) {
        return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
            .replace(/"/g, '&quot;').replace(/'/g, '&apos;');
    }

    // A value in the XML form of calls between a movie and its host.
    function toXml(value) {
        if (value === undefined) return '<undefined/>';
        if (value === null) return '<null/>';
        if (value === true) return '<true/>';
        if (value === false) return '<false/>';
        if (typeof value === 'number') return '<number>' + value + '</number>';
        if (Array.isArray(value)) {
            return '<array>' + value.map(function (v, i) {
                return '<property id="' + i + '">' + toXml(v) + '</property>';
            }).join('') + '</array>';
        }
        if (typeof value === 'object') {
            return '<object>' + Object.keys(value).map(function (k) {
                return '<property id="' + escapeXml(k) + '">' + toXml(value[k]) + '</property>';
            }).join('') + '</object>';
        }
        return '<string>' + escapeXml(value) + '</string>';
    }

    function invokeXml(name, args) {
        return '<invoke name="' + escapeXml(name) + '" returntype="xml"><arguments>' +
            Array.prototype.map.call(args, toXml).join('') + '</arguments></invoke>';
    }

    // The movie's commands as functions it reaches with ExternalInterface.call; the answer is
    // undefined at once.
    function defineCommands(names) {
        names.forEach(function (name) {
            window[name] = function () {
                const xml = invokeXml(name, arguments);
                withHost(function (h) { h.externalCall(xml); });
                return undefined;
            };
        });
    }

    // What a page standing in for a movie uses: commands, and the variables it was given.
    window.zamta = {
        fsCommand: function (command, args) {
            withHost(function (h) { h.fsCommand(String(command), args === undefined ? '' : String(args)); });
        },
        parameters: {},
        callbacks: {},
        addCallback: function (name, f) { this.callbacks[name] = f; },
    };

    // Starts the movie (or the page) with the program's settings.
    window.zamtaStart = function (config) {
        defineCommands(config.commands);
        const parameters = new URLSearchParams(config.parameters);
        parameters.forEach(function (value, key) { window.zamta.parameters[key] = value; });
        if (config.page) {
            withHost(function (h) { h.readyState(4); });
            if (typeof window.onZamtaStart === 'function') window.onZamtaStart(window.zamta.parameters);
            return;
        }
        window.RufflePlayer = window.RufflePlayer || {};
        window.RufflePlayer.config = { publicPath: config.publicPath, polyfills: false };
        player = window.RufflePlayer.newest().createPlayer();
        document.getElementById('stage').appendChild(player);
        api = player.ruffle();
        if (config.scriptAccess) {
            api.addFSCommandHandler(function (command, args) {
                withHost(function (h) { h.fsCommand(String(command), String(args)); });
                return true;
            });
        }
        player.addEventListener('loadedmetadata', function () {
            const meta = api.metadata;
            withHost(function (h) { h.metadata(meta ? meta.frameRate : 0); });
        });
        player.addEventListener('loadeddata', function () {
            withHost(function (h) { h.readyState(4); });
        });
        withHost(function (h) { h.readyState(1); });
        const options = {
            url: config.url,
            parameters: config.parameters,
            allowScriptAccess: config.scriptAccess,
            wmode: config.wmode,
            autoplay: 'on',
            unmuteOverlay: 'hidden',
            splashScreen: false,
            contextMenu: 'off',
            letterbox: 'off',
            scale: 'noScale',
            salign: 'TL',
            openUrlMode: 'deny',
            backgroundExecutionMode: 'mainThread',
            warnOnUnsupportedContent: false,
            showSwfDownload: false,
            allowFullscreen: false,
            upgradeToHttps: false,
        };
        if (config.renderer) options.preferredRenderer = config.renderer;
        api.load(options);
    };

    // A function the movie (or the page) registered; answers in the XML return form.
    window.zamtaCall = function (name, args) {
        let value;
        if (player) {
            value = api.callExternalInterface.apply(api, [name].concat(args));
        } else if (window.zamta.callbacks[name]) {
            value = window.zamta.callbacks[name].apply(null, args);
        }
        return toXml(value);
    };

    // A variable after the load, through the movie's "SetVariable" callback; false without one.
    window.zamtaSetVariable = function (key, value) {
        if (player && typeof player.SetVariable === 'function') {
            player.SetVariable(key, value);
            return true;
        }
        if (!player && window.zamta.callbacks.SetVariable) {
            window.zamta.callbacks.SetVariable(key, value);
            return true;
        }
        return false;
    };
})();
