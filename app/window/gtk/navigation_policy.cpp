/*
 * Limits what a view may load through two signal handlers: a navigation proceeds if
 * is_app_page_uri accepts its address, and new windows are turned down.
 */
#include "app/window/gtk/navigation_policy.h"

#include "app/window/page_address.h"

namespace kernwell {

namespace {

bool leads_to_app_page(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without an address counts as leading elsewhere, and the null test must come first.
    return uri != nullptr && is_app_page_uri(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            if (leads_to_app_page(decision))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            // TRUE tells WebKit that the decision has been made here.
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        // Response decisions land here, and FALSE leaves them to WebKit's default handling.
        default:
            return FALSE;
    }
}

// Returning null tells WebKit that no view was made for the request.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void confine_to_app_page(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
}

}  // namespace kernwell
