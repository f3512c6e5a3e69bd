// The completion popup's page: the bootstrap only; its views arrive with the
// completion feature.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { installSkin } from '../shared/skin';
import { createRoot } from 'react-dom/client';
import './popup.css';

installSessionLog(pageLabel);
void installSkin();
createRoot(document.getElementById('root')!).render(<div className="popup" />);
