import { Logo } from "../components/Logo";

export function SplashScreen() {
  return (
    <div className="start-screen splash">
      <div className="splash-logo">
        <span className="splash-ring" aria-hidden="true" />
        <Logo className="splash-mark" />
      </div>
      <h1>Brivanta</h1>
      <p>Carregando seu espaço de trabalho...</p>
    </div>
  );
}
