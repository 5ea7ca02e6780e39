"""The application shell: start-up, the single windows, the store check and onboarding."""

from pellora_e2e import expect


def test_starts_with_one_main_window(e2e):
    app = e2e.launch()
    main = app.wait_for_window("Pellora AI")
    app.settle()
    expect(len(app.windows()) == 1, f"expected one window, found {app.windows()}")
    expect(main.size() == (1400, 800), f"the main window is {main.size()}, not 1400 x 800")
