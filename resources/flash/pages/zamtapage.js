// What the pages standing in for the system's movies share: reading a versioned XML document of
// the client's local services, again each time it changes.
(function () {
    'use strict';

    // The direct children of an element with the tag.
    function children(element, tag) {
        return Array.prototype.filter.call(element.children, function (c) { return c.tagName === tag; });
    }

    // The text of the first direct child with the tag ('' without one).
    function text(element, tag) {
        const child = children(element, tag)[0];
        return child ? child.textContent : '';
    }

    // Fetches the document of the versioned service command, hands its element of that tag to
    // render, and asks again with the version it got (the service answers when it changes).
    // query: further pairs of the request ("Oid=12"), optional.
    function follow(parameters, command, tag, render, query) {
        let home = parameters.Zamta_HomeAvMan || '';
        if (home && !home.endsWith('/')) home += '/';
        let version = null;
        function ask() {
            const pairs = (query ? [query] : []).concat(version === null ? [] : ['LastVer=' + version]);
            const url = home + 'VersionedXmlSvc/' + command + (pairs.length ? '?' + pairs.join('&') : '');
            fetch(url).then(function (response) { return response.text(); }).then(function (body) {
                const doc = new DOMParser().parseFromString(body.replace(/\u0000/g, ''), 'text/xml');
                const seen = doc.getElementsByTagName('version')[0];
                const next = seen ? seen.textContent : version;
                const data = doc.getElementsByTagName(tag)[0];
                const changed = next !== version || version === null;
                version = next;
                if (data && changed) render(data);
                setTimeout(ask, changed ? 0 : 1000);
            }).catch(function () { setTimeout(ask, 5000); });
        }
        ask();
    }

    window.ZamtaPage = { children: children, text: text, follow: follow };
})();
